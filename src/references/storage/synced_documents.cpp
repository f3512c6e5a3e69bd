#include "references/storage/synced_documents.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "app/logger.h"
#include "core/json_list_parts.h"
#include "core/json_record.h"
#include "core/json_writer.h"
#include "core/thread.h"
#include "references/storage/connection.h"
#include "references/storage/folders.h"
#include "references/storage/local_paper_times.h"
#include "references/storage/now_and_ids.h"
#include "references/storage/paper_digests.h"
#include "references/storage/paper_json.h"
#include "references/storage/papers.h"
#include "references/storage/storage_dir.h"
#include "references/storage/synced_time.h"
#include "sync/sync_record_change.h"
#include "sync/tombstones.h"

namespace quillon::references {

using core::JsonForm;
using core::JsonStatus;
using core::JsonValue;
using core::json_field;
using enum core::JsonPresence;
using enum core::JsonWhenEmpty;
namespace jk = core::json_kinds;

namespace {

constexpr JsonForm kForm = JsonForm::Text;

// A time in the documents: its text form, held as milliseconds.
struct SyncedTime {
  using type = int64_t;
  static JsonStatus read(int64_t& out, const JsonValue& v, JsonForm) {
    auto text = core::json_string(v);
    if (!text) return std::move(text).take_error();
    out = synced_time_ms(*text);
    return {};
  }
  static void write(core::JsonSink& out, int64_t ms) { out.string(synced_time_text(ms)); }
};

constexpr core::JsonField<Paper> kPaperFields[] = {
    json_field<&Paper::id>("id", Required),
    json_field<&Paper::sha256>("sha256", Optional, Omitted),
    json_field<&Paper::title>("title", Required),
    json_field<&Paper::authors, jk::List<AuthorKind>>("authors"),
    json_field<&Paper::journal>("journal", Optional, Omitted),
    json_field<&Paper::year>("year", Optional, Omitted),
    json_field<&Paper::volume>("volume", Optional, Omitted),
    json_field<&Paper::issue>("issue", Optional, Omitted),
    json_field<&Paper::pages>("pages", Optional, Omitted),
    json_field<&Paper::doi>("doi", Optional, Omitted),
    json_field<&Paper::abstract>("abstract", Optional, Omitted),
    json_field<&Paper::bodyMarkdown>("bodyMarkdown", Optional, Omitted),
    json_field<&Paper::tags>("tags"),
    json_field<&Paper::folderId>("folderId", Optional, Omitted),
    json_field<&Paper::references, jk::List<CitationRefKind>>("references"),
    json_field<&Paper::ocrStatus, OcrStatusKind>("ocrStatus", Required),
    json_field<&Paper::crossrefStatus, CrossrefStatusKind>("crossrefStatus", Required),
    json_field<&Paper::kind, PaperKindKind>("kind"),
    json_field<&Paper::addedAt, SyncedTime>("addedAt", Required),
    json_field<&Paper::updatedAt, SyncedTime>("updatedAt", Required),
};
constexpr core::JsonRecordShape<Paper> kSyncPaper{"struct SyncPaper", kPaperFields};

constexpr core::JsonField<ReferenceFolder> kFolderFields[] = {
    json_field<&ReferenceFolder::id>("id", Required),
    json_field<&ReferenceFolder::name>("name", Required),
    json_field<&ReferenceFolder::parentId>("parentId", Optional, Omitted),
    json_field<&ReferenceFolder::color>("color", Optional, Omitted),
    json_field<&ReferenceFolder::sortOrder>("sortOrder"),
    json_field<&ReferenceFolder::createdAt, SyncedTime>("createdAt", Required),
    json_field<&ReferenceFolder::updatedAt, SyncedTime>("updatedAt", Required),
};
constexpr core::JsonRecordShape<ReferenceFolder> kSyncFolder{"struct SyncReferenceFolder", kFolderFields};

// The documents {"papers": [...]} and {"folders": [...]} (also [[...]]), the
// list empty when absent.
struct PapersDocument {
  std::vector<Paper> papers;
};
constexpr core::JsonField<PapersDocument> kPapersFields[] = {
    json_field<&PapersDocument::papers, jk::List<jk::Record<kSyncPaper>>>("papers"),
};
constexpr core::JsonRecordShape<PapersDocument> kPapersDocument{"struct PapersData", kPapersFields};

struct FoldersDocument {
  std::vector<ReferenceFolder> folders;
};
constexpr core::JsonField<FoldersDocument> kFoldersFields[] = {
    json_field<&FoldersDocument::folders, jk::List<jk::Record<kSyncFolder>>>("folders"),
};
constexpr core::JsonRecordShape<FoldersDocument> kFoldersDocument{"struct ReferenceFoldersData", kFoldersFields};

// Papers documents from this size on are read in parts.
constexpr size_t kPartsMinBytes = 256 * 1024;
// Threads that digest a document's papers: the digests are most of the
// reading of a large document that changed little.
constexpr size_t kDigestThreads = 8;

template <class D>
core::Result<D> read_document(std::string_view text, const core::JsonRecordShape<D>& shape) {
  auto doc = core::parse_json(text, kForm);
  if (!doc) return core::err(core::json_error_text(doc.error(), text));
  auto d = core::json_read_new(*doc, kForm, shape);
  if (!d) return core::err(core::json_error_text(d.error(), text));
  return std::move(d).value();
}

template <class D>
std::string write_document(const core::JsonRecordShape<D>& shape, const D& d) {
  std::string text;
  core::JsonWriter w(text, true);
  core::json_write_record(w, shape, d);
  return text;
}

void log_import(size_t count, std::string_view what) {
  app::session_log_line(app::LogLevel::Info, "sync",
                        "Importing " + std::to_string(count) + " " + std::string(what) + " into references.db");
}

// The ids of a base snapshot, the only records an import may delete; a base
// that does not read allows no deletion.
template <class R>
std::set<std::string, std::less<>> deletable_ids(const core::Result<std::vector<R>>& base) {
  std::set<std::string, std::less<>> ids;
  if (base)
    for (const auto& r : *base) ids.insert(r.id);
  return ids;
}

const int64_t* local_time(const std::map<std::string, int64_t>& local, std::string_view id) {
  auto it = local.find(std::string(id));
  return it == local.end() ? nullptr : &it->second;
}
const int64_t* local_time(const LocalPaperTimes& local, std::string_view id) { return local.updated_at_of(id); }

// The local records the document lacks and the base (when given) holds, in
// id order. The base is read (by `read_base`) only when the document lacks a
// local record: it decides only about those.
template <class Local, class R, class ReadBase>
std::vector<std::string> to_delete(const Local& local, const std::vector<R>& document,
                                   std::optional<std::string_view> base, ReadBase read_base) {
  std::unordered_set<std::string_view> kept;
  kept.reserve(document.size());
  for (const auto& r : document) kept.insert(r.id);
  std::vector<std::string> out;
  for (const auto& [id, updated] : local)
    if (!kept.contains(id)) out.emplace_back(id);
  std::sort(out.begin(), out.end());
  if (out.empty() || !base) return out;
  const auto deletable = deletable_ids(read_base(*base));
  std::erase_if(out, [&](const std::string& id) { return !deletable.contains(id); });
  return out;
}

// A record is written when it is new here or strictly newer than the local one.
template <class Local, class R>
bool is_newer(const Local& local, const R& r) {
  const int64_t* t = local_time(local, r.id);
  return !t || r.updatedAt > *t;
}

// The deletions an import made, as a deletion by the user: tombstones and a
// pending change of the kind.
void record_deletions(const std::vector<std::string>& ids, std::string_view type_name, sync::SyncFileType kind) {
  if (ids.empty()) return;
  (void)sync::tombstones_record(ids, type_name);
  sync::sync_record_change(kind);
}

// Whether a paper's `sha256` names a stored file (the import derives its
// path, which makes the storage folder).
bool names_file(const Paper& p) { return p.sha256 && is_sha256_hex(*p.sha256); }

// The file path an imported paper gets: derived from its digest when that
// names a file, in the storage folder `dir` (made before, when any paper of
// the document names a file).
void set_file_path(Paper& p, const std::optional<std::filesystem::path>& dir) {
  p.filePath.reset();
  if (p.sha256 && dir)
    if (auto path = references_pdf_path_in(*dir, *p.sha256)) p.filePath = path->string();
}

// The papers of a document read in parts (core/json_list_parts.h), each
// known from the digests of the last document imported or read here.
struct ListedPaper {
  std::string_view id;
  int64_t updated_at = 0;
  bool names_file = false;
  Paper* read = nullptr;  // set for the papers read here
};
struct ListedPapers {
  std::vector<std::string_view> items;  // each paper's bytes
  std::vector<PaperDigests::Digest> digests;
  std::vector<ListedPaper> papers;
  std::vector<std::vector<Paper>> read;      // by thread
  std::shared_ptr<const PaperDigests> known;  // holds the ids of the others
  PaperDigests::Key key;                      // the digests' (the known set's, or new)
};

// The papers of `parts` as the whole reader reads them, a paper whose bytes
// the last document held only by its digest; none when one of the others
// does not read (the whole text then decides, as it does in
// json_read_text_in_parts). Up to four threads digest and read the papers.
std::optional<ListedPapers> list_papers(core::JsonListParts& parts, std::shared_ptr<const PaperDigests> known) {
  ListedPapers out;
  out.items = std::move(parts.items);
  out.known = std::move(known);
  out.key = out.known ? out.known->key() : PaperDigests::new_key();
  const size_t n = out.items.size();
  out.digests.resize(n);
  out.papers.resize(n);
  const size_t threads = core::json_list_threads(n, kDigestThreads);
  out.read.resize(threads);
  std::vector<std::vector<size_t>> read_at(threads);
  std::vector<char> failed(threads, 0);
  core::run_parts(threads, "json-read", [&](size_t t) {
    const size_t begin = n * t / threads, end = n * (t + 1) / threads;
    for (size_t k = begin; k < end; ++k) {
      out.digests[k] = PaperDigests::digest(out.key, out.items[k]);
      if (out.known)
        if (auto seen = out.known->find(out.digests[k])) {
          out.papers[k] = {seen->id, seen->updated_at, seen->names_file, nullptr};
          continue;
        }
      auto p = core::json_read_list_item(out.items[k], kSyncPaper);
      if (!p) {
        failed[t] = 1;
        return;
      }
      out.read[t].push_back(std::move(*p));
      read_at[t].push_back(k);
    }
  });
  for (char f : failed)
    if (f) return std::nullopt;
  for (size_t t = 0; t < threads; ++t)
    for (size_t j = 0; j < out.read[t].size(); ++j) {
      Paper& p = out.read[t][j];
      out.papers[read_at[t][j]] = {p.id, p.updatedAt, names_file(p), &p};
    }
  return out;
}

// The digests of this document's papers, for the next import.
std::shared_ptr<const PaperDigests> digests_of(const ListedPapers& listed) {
  auto d = std::make_shared<PaperDigests>(listed.key, listed.papers.size());
  for (size_t k = 0; k < listed.papers.size(); ++k) {
    const ListedPaper& p = listed.papers[k];
    d->add(listed.digests[k], p.id, p.updated_at, p.names_file);
  }
  return d;
}

// Which of `ids` a base snapshot holds, as deletable_ids(papers_data_read(base))
// tells, a paper whose bytes `digests` (this document's, then the last one's)
// hold not read again. None when the base is not read so (small, or not a
// list of papers, or a paper of it does not read: the whole reader decides).
std::optional<std::vector<char>> base_holds(std::string_view base, const std::vector<const PaperDigests*>& digests,
                                            const std::vector<std::string>& ids) {
  if (base.size() < kPartsMinBytes || digests.empty()) return std::nullopt;
  auto parts = core::json_list_parts(base, "papers");
  if (!parts) return std::nullopt;
  auto rest = core::json_read_text(parts->rest, kPapersDocument);
  if (!rest || !rest->papers.empty()) return std::nullopt;
  std::unordered_map<std::string_view, size_t> wanted;
  for (size_t i = 0; i < ids.size(); ++i) wanted.emplace(ids[i], i);
  const size_t n = parts->items.size();
  const size_t threads = core::json_list_threads(n, kDigestThreads);
  std::vector<std::vector<char>> held(threads, std::vector<char>(ids.size(), 0));
  std::vector<char> failed(threads, 0);
  core::run_parts(threads, "json-read", [&](size_t t) {
    auto note = [&](std::string_view id) {
      if (auto it = wanted.find(id); it != wanted.end()) held[t][it->second] = 1;
    };
    for (size_t k = n * t / threads; k < n * (t + 1) / threads; ++k) {
      const auto d = PaperDigests::digest(digests.front()->key(), parts->items[k]);
      std::optional<PaperDigests::Known> seen;
      for (const PaperDigests* set : digests)
        if (!seen) seen = set->find(d);
      if (seen) {
        note(seen->id);
        continue;
      }
      auto p = core::json_read_list_item(parts->items[k], kSyncPaper);
      if (!p) {
        failed[t] = 1;
        return;
      }
      note(p->id);
    }
  });
  for (char f : failed)
    if (f) return std::nullopt;
  std::vector<char> out(ids.size(), 0);
  for (const auto& part : held)
    for (size_t i = 0; i < ids.size(); ++i) out[i] |= part[i];
  return out;
}


// Commits an import's transaction, first bringing the local times it read up
// to date with its writes, and keeps them for the next import once the
// commit holds.
core::Status keep_times(Db& db, std::unique_ptr<LocalPaperTimes> local, std::span<const Paper* const> written,
                        const std::vector<std::string>& deleted, Transaction& tx) {
  std::vector<std::string_view> ids;
  ids.reserve(written.size());
  for (const Paper* p : written) ids.push_back(p->id);
  if (auto st = local->update(db, ids, deleted); !st) return st;
  if (auto st = tx.commit(); !st) return st;
  if (local->keepable()) references_paper_times_keep(std::move(local));
  return {};
}

// papers_import for a document read in parts: the same deletions, papers
// written and errors as the import of the whole document below, a paper
// known by its digest read only when it is written. None when such a paper
// does not read after all (the whole import then runs; nothing was written).
std::optional<core::Status> import_listed(ListedPapers& listed, std::optional<std::string_view> base,
                                          const PaperDigests& digests) {
  log_import(listed.papers.size(), "papers");
  std::optional<std::filesystem::path> dir;
  if (std::any_of(listed.papers.begin(), listed.papers.end(), [](const ListedPaper& p) { return p.names_file; }))
    dir = references_storage_dir();
  for (auto& part : listed.read)
    for (auto& p : part) set_file_path(p, dir);
  std::vector<Paper> unread_newer;
  std::vector<std::string> deleted;
  {
    auto lock = references_db_lock();
    if (!lock) return core::Status(std::move(lock).take_error());
    Db& db = lock->db();
    auto tx = Transaction::begin(db);
    if (!tx) return core::Status(std::move(tx).take_error());
    auto kept = LocalPaperTimes::current(db, references_paper_times_take());
    if (!kept) return core::Status(std::move(kept).take_error());
    std::unique_ptr<LocalPaperTimes> local = std::move(*kept);
    // A paper is written when it is new here or strictly newer than the
    // local one; a local paper the document lacks may be deleted. The
    // papers are looked up on several threads.
    const size_t n = listed.papers.size();
    const size_t threads = core::json_list_threads(n);
    std::vector<std::atomic<char>> in_document(local->rows());
    std::vector<std::vector<size_t>> newer_at(threads);
    core::run_parts(threads, "json-read", [&](size_t t) {
      for (size_t k = n * t / threads; k < n * (t + 1) / threads; ++k) {
        const ListedPaper& p = listed.papers[k];
        const auto row = local->find(p.id);
        if (row) in_document[*row].store(1, std::memory_order_relaxed);
        if (!row || p.updated_at > local->updated_at(*row)) newer_at[t].push_back(k);
      }
    });
    std::vector<size_t> newer;
    for (const auto& part : newer_at) newer.insert(newer.end(), part.begin(), part.end());
    for (size_t r = 0; r < local->rows(); ++r)
      if (local->held(r) && !in_document[r].load(std::memory_order_relaxed)) deleted.emplace_back(local->id(r));
    std::sort(deleted.begin(), deleted.end());
    if (!deleted.empty() && base) {
      std::vector<const PaperDigests*> sets{&digests};
      if (listed.known) sets.push_back(listed.known.get());
      auto held = base_holds(*base, sets, deleted);
      if (!held) {
        const auto deletable = deletable_ids(papers_data_read(*base));
        held.emplace(deleted.size(), 0);
        for (size_t i = 0; i < deleted.size(); ++i) (*held)[i] = deletable.contains(deleted[i]) ? 1 : 0;
      }
      std::vector<std::string> kept;
      for (size_t i = 0; i < deleted.size(); ++i)
        if ((*held)[i]) kept.push_back(std::move(deleted[i]));
      deleted = std::move(kept);
    }
    for (const auto& id : deleted)
      if (auto st = papers_delete_locked(db, id); !st) return core::Status(std::move(st).take_error());
    std::vector<const Paper*> written;
    written.reserve(newer.size());
    size_t unread = 0;
    for (size_t k : newer) unread += listed.papers[k].read ? 0 : 1;
    unread_newer.reserve(unread);
    for (size_t k : newer) {
      if (!listed.papers[k].read) {
        auto p = core::json_read_list_item(listed.items[k], kSyncPaper);
        if (!p) return std::nullopt;
        set_file_path(*p, dir);
        unread_newer.push_back(std::move(*p));
        listed.papers[k].read = &unread_newer.back();
      }
      written.push_back(listed.papers[k].read);
    }
    // The full-text index follows each write through the table's triggers.
    if (auto st = papers_upsert_all_locked(db, written); !st) return st;
    if (auto st = keep_times(db, std::move(local), written, deleted, *tx); !st) return st;
  }
  record_deletions(deleted, "Papers", sync::SyncFileType::Papers);
  return core::Status{};
}

// papers_import reading the whole document into records (`logged`: the
// import of its parts said what it imports and gave up).
core::Status import_whole(std::string_view content, std::optional<std::string_view> base, bool logged = false) {
  auto papers = papers_data_read(content);
  if (!papers) return core::err("Failed to parse merged papers: " + papers.error());
  if (!logged) log_import(papers->size(), "papers");
  for (auto& p : *papers) {
    p.filePath.reset();
    if (p.sha256)
      if (auto path = references_pdf_path(*p.sha256)) p.filePath = path->string();
  }
  std::vector<std::string> deleted;
  {
    auto lock = references_db_lock();
    if (!lock) return std::move(lock).take_error();
    Db& db = lock->db();
    auto tx = Transaction::begin(db);
    if (!tx) return std::move(tx).take_error();
    auto kept = LocalPaperTimes::current(db, references_paper_times_take());
    if (!kept) return std::move(kept).take_error();
    std::unique_ptr<LocalPaperTimes> local = std::move(*kept);
    deleted = to_delete(*local, *papers, base, papers_data_read);
    for (const auto& id : deleted)
      if (auto st = papers_delete_locked(db, id); !st) return std::move(st).take_error();
    // The full-text index follows each write through the table's triggers.
    std::vector<const Paper*> newer;
    for (const auto& p : *papers)
      if (is_newer(*local, p)) newer.push_back(&p);
    if (auto st = papers_upsert_all_locked(db, newer); !st) return st;
    if (auto st = keep_times(db, std::move(local), newer, deleted, *tx); !st) return st;
  }
  record_deletions(deleted, "Papers", sync::SyncFileType::Papers);
  return {};
}

}  // namespace

std::string papers_data_serialize(const std::vector<Paper>& papers) {
  return write_document(kPapersDocument, PapersDocument{papers});
}

std::string reference_folders_data_serialize(const std::vector<ReferenceFolder>& folders) {
  return write_document(kFoldersDocument, FoldersDocument{folders});
}

core::Result<std::vector<Paper>> papers_data_read(std::string_view text) {
  // A large document is read in parts (core/json_list_parts.h): the papers
  // one by one, on several threads.
  if (text.size() >= kPartsMinBytes) {
    auto d = core::json_read_text_in_parts(text, kPapersDocument, "papers", &PapersDocument::papers, kSyncPaper);
    if (!d) return std::move(d).take_error();
    return std::move(d->papers);
  }
  auto d = read_document(text, kPapersDocument);
  if (!d) return std::move(d).take_error();
  return std::move(d->papers);
}

core::Result<std::vector<ReferenceFolder>> reference_folders_data_read(std::string_view text) {
  auto d = read_document(text, kFoldersDocument);
  if (!d) return std::move(d).take_error();
  return std::move(d->folders);
}

core::Result<std::string> papers_snapshot() {
  auto papers = papers_list_all();
  if (!papers) return std::move(papers).take_error();
  return papers_data_serialize(*papers);
}

core::Result<std::string> reference_folders_snapshot() {
  auto folders = reference_folders_list();
  if (!folders) return std::move(folders).take_error();
  return reference_folders_data_serialize(*folders);
}

core::Status papers_import(std::string_view content, std::optional<std::string_view> base) {
  // A large document is read in parts, and a paper whose bytes the last
  // document held is read only when it is written (paper_digests.h).
  if (content.size() >= kPartsMinBytes)
    if (auto parts = core::json_list_parts(content, "papers"))
      if (auto rest = core::json_read_text(parts->rest, kPapersDocument); rest && rest->papers.empty())
        if (auto listed = list_papers(*parts, references_paper_digests())) {
          auto digests = digests_of(*listed);
          auto st = import_listed(*listed, base, *digests);
          references_paper_digests_keep(st ? std::move(digests) : nullptr);
          if (st) return std::move(*st);
          return import_whole(content, base, true);
        }
  return import_whole(content, base);
}

core::Status reference_folders_import(std::string_view content, std::optional<std::string_view> base) {
  auto folders = reference_folders_data_read(content);
  if (!folders) return core::err("Failed to parse merged reference folders: " + folders.error());
  log_import(folders->size(), "reference folders");
  const int64_t now = references_now_ms();
  std::vector<std::string> deleted;
  bool detached_papers = false;
  {
    auto lock = references_db_lock();
    if (!lock) return std::move(lock).take_error();
    Db& db = lock->db();
    auto tx = Transaction::begin(db);
    if (!tx) return std::move(tx).take_error();
    auto list = reference_folders_list_locked(db);
    if (!list) return std::move(list).take_error();
    std::map<std::string, int64_t> local;
    for (const auto& f : *list) local.emplace(f.id, f.updatedAt);
    deleted = to_delete(local, *folders, base, reference_folders_data_read);
    for (const auto& id : deleted) {
      auto had_papers = reference_folders_delete_locked(db, id, now);
      if (!had_papers) return std::move(had_papers).take_error();
      detached_papers = detached_papers || *had_papers;
    }
    for (const auto& f : *folders)
      if (is_newer(local, f))
        if (auto st = reference_folders_upsert_locked(db, f); !st) return st;
    if (auto st = tx->commit(); !st) return st;
  }
  record_deletions(deleted, "ReferenceFolders", sync::SyncFileType::ReferenceFolders);
  if (detached_papers) sync::sync_record_change(sync::SyncFileType::Papers);
  return {};
}

}  // namespace quillon::references

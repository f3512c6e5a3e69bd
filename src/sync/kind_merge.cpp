#include "sync/kind_merge.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "app/logger.h"
#include "core/json_list_parts.h"
#include "core/json_writer.h"
#include "core/rfc3339.h"
#include "core/thread.h"
#include "core/strict_json.h"
#include "sync/json_value_text.h"
#include "sync/updated_at.h"

namespace quillon::sync {

namespace {

struct KindRow {
  SyncFileType kind;
  std::string_view noun;                 // "Failed to parse local <noun>: …"
  std::vector<std::string_view> lists;   // the first is the main list
  bool store_exists = false;             // a store of this build writes the kind
};

// The list kinds. Vault, VaultConfig and Settings are not lists.
const std::vector<KindRow>& kind_rows() {
  using K = SyncFileType;
  static const std::vector<KindRow> rows = {
      {K::Snippets, "snippets", {"snippets", "folders"}, true},
      {K::GeniusSnippets, "genius snippets", {"snippets", "folders"}, true},
      {K::UnprotectedPasswords, "unprotected passwords", {"passwords"}, true},
      {K::Templates, "templates", {"templates"}, true},
      {K::WorkspaceProfiles, "workspace profiles", {"profiles"}, true},
      {K::QuickLaunchApps, "quicklaunch apps", {"apps"}, true},
      {K::MonitorProfiles, "monitor profiles", {"profiles"}, true},
      {K::FocusProfiles, "focus profiles", {"profiles"}, true},
      {K::MouseMenu, "mouse menu", {"items"}, true},
      {K::Notes, "notes", {"notes", "folders"}, true},
      {K::EmpoweredAltProfiles, "empowered alt profiles", {"profiles"}, true},
      {K::KeyboardLayers, "keyboard layers", {"layers"}, true},
      {K::Chords, "chords", {"chords"}, true},
      {K::DidivovuvHotswaps, "hotswaps", {"hotswaps"}, true},
      {K::Chains, "chains", {"chains"}, true},
      {K::Autorun, "autorun data", {"sequences", "assignments"}, true},
      {K::MouseGestures, "mouse gestures", {"gestures"}, true},
      {K::OsSettings, "os settings", {"items"}, true},
      {K::Papers, "papers", {"papers"}, true},
      {K::ReferenceFolders, "reference folders", {"folders"}, true},
  };
  return rows;
}

const KindRow* row_of(SyncFileType kind) {
  for (const auto& r : kind_rows())
    if (r.kind == kind) return &r;
  return nullptr;
}

bool merged_elsewhere(SyncFileType kind) {
  return kind == SyncFileType::Vault || kind == SyncFileType::VaultConfig || kind == SyncFileType::Settings;
}

struct Codecs {
  std::mutex mu;
  std::map<SyncFileType, KindCodec> codecs;
};
Codecs& codecs() {
  static Codecs c;
  return c;
}

std::optional<KindCodec> codec_of(SyncFileType kind) {
  std::lock_guard g(codecs().mu);
  auto it = codecs().codecs.find(kind);
  if (it == codecs().codecs.end() || !it->second.rewrite) return std::nullopt;
  return it->second;
}

std::string no_reader(const KindRow& row) {
  return "no reader for " + std::string(row.noun) + " on this device";
}

// The text parsed for the codec's read on a tree; none when the codec has
// no such read.
using Parsed = std::optional<core::JsonResult<core::JsonValue>>;
Parsed parse_for(const KindCodec& codec, std::string_view text) {
  if (!codec.read_tree) return std::nullopt;
  return core::parse_json(text, core::JsonForm::Text);
}

// The kind's own form of the text, parsed: read from the tree of the text
// (`parsed`, from parse_for) where the codec reads trees, else the rewritten
// text parsed. A text the tree reader refuses goes through the text reader
// too, whose message the error then carries.
core::Result<core::JsonValue> read_kind(const KindCodec& codec, std::string_view text, Parsed parsed) {
  if (parsed && parsed->ok()) {
    auto tree = codec.read_tree(std::move(*parsed).value(), text);
    if (tree && tree->is_object()) return std::move(tree).value();
  }
  auto rewritten = codec.rewrite(text);
  if (!rewritten) return std::move(rewritten).take_error();
  auto doc = core::parse_json(*rewritten, core::JsonForm::Text);
  if (!doc || !doc->is_object()) return core::err("the reader's output is not an object");
  return std::move(doc).value();
}
core::Result<core::JsonValue> read_kind(const KindCodec& codec, std::string_view text) {
  return read_kind(codec, text, parse_for(codec, text));
}

// Files from this size on are read side by side.
constexpr size_t kSideBySideBytes = 256 * 1024;

const std::vector<core::JsonValue>& list_of(const core::JsonValue& root, std::string_view key) {
  static const std::vector<core::JsonValue> kNone;
  const core::JsonValue* v = root.find(key);
  return v && v->is_array() ? v->items : kNone;
}

// The items of a copy's main list kept as text: each item's bytes as the
// kind's pretty writer writes the item in its place (a root member's list),
// standing for the placeholders the document's list holds instead.
struct ItemTexts {
  const core::JsonValue* first = nullptr;  // the list's placeholders
  std::vector<std::string_view> bytes;     // by item: in the copy's text or in `own`
  std::vector<std::string> own;            // per part: items written anew, and the keys

  // The text standing for `item`; empty when it is not one of the placeholders.
  std::string_view of(const core::JsonValue* item) const {
    // Ordered by std::less, which orders pointers into different arrays too.
    const std::less<const core::JsonValue*> before;
    if (!first || before(item, first) || !before(item, first + bytes.size())) return {};
    return bytes[static_cast<size_t>(item - first)];
  }
};

// One copy read in the kind's form, with each of the kind's lists indexed
// by id for the merge (empty when the read failed).
struct Side {
  core::Result<core::JsonValue> doc = core::err("not read");
  std::vector<ListIndex> lists;
  ItemTexts texts;
};

void read_side(Side& side, const KindCodec& codec, const KindRow& row, std::string_view text, Parsed parsed) {
  side.doc = read_kind(codec, text, std::move(parsed));
  if (!side.doc) return;
  side.lists.reserve(row.lists.size());
  for (auto key : row.lists) side.lists.emplace_back(list_of(*side.doc, key));
}

// The nesting levels around an item of a root member's list: the root
// object and the list.
constexpr size_t kItemLevels = 2;

// The copy read with its main list item by item (the codec's read_item), in
// parts side by side: the root read with the list left empty, then each
// item parsed, read and written alone, so no tree of the whole list is built
// and each item's small tree is freed at once. Each item is kept as the
// text the pretty writer writes for it in place, which is the copy's own
// bytes for an item the store wrote (no copy made), and the list holds
// placeholders that those texts stand for. False, with `side` left as it
// was, when the copy is not plainly such a document or anything in it does
// not read: the whole read then decides, with its own message.
bool read_side_by_items(Side& side, const KindCodec& codec, const KindRow& row, std::string_view text) {
  if (!codec.read_item || !codec.read_tree || codec.item_list != row.lists.front()) return false;
  auto parts = core::json_list_parts(text, codec.item_list);
  if (!parts) return false;
  auto rest = core::parse_json(parts->rest, core::JsonForm::Text);
  if (!rest) return false;
  auto root = codec.read_tree(std::move(rest).value(), parts->rest);
  if (!root || !root->is_object()) return false;
  size_t named = 0;
  for (const auto& m : root->members)
    if (m.key == codec.item_list) ++named;
  const core::JsonValue* emptied = root->find(codec.item_list);
  if (named != 1 || !emptied->is_array() || !emptied->items.empty()) return false;

  // Per item: where its bytes are (in the text, or at `at` in its part's
  // own text) and where its keys are in that own text.
  struct Place {
    bool own = false;
    size_t at = 0, size = 0;
    size_t id_at = 0, id_size = 0, time_at = 0, time_size = 0;
  };
  const auto& items = parts->items;
  const size_t n = items.size(), count = core::json_list_threads(n);
  std::vector<Place> places(n);
  std::vector<std::string> own(count);
  std::atomic<bool> failed = false;
  core::run_parts(count, "sync-merge-read", [&](size_t part) {
    // The part's own text stays in this string until the part is done: the
    // strings side by side in `own` share cache lines.
    std::string out;
    std::string written;
    core::JsonParseHints hints;
    const size_t from = n * part / count, to = n * (part + 1) / count;
    for (size_t i = from; i < to && !failed.load(std::memory_order_relaxed); ++i) {
      auto tree = core::parse_json(items[i], core::JsonForm::Text, hints);
      if (!tree || tree->max_depth + kItemLevels >= core::kJsonNestingBudget || !codec.read_item(*tree)) {
        failed = true;
        return;
      }
      written.clear();
      core::JsonWriter w(written, true, kItemLevels, false);
      write_json_value(w, *tree);
      // What the writer puts before the item: a line break and the indentation.
      const std::string_view item = std::string_view(written).substr(1 + 2 * kItemLevels);
      Place& place = places[i];
      if (item == items[i]) {
        place.at = static_cast<size_t>(items[i].data() - text.data());
      } else {
        place.own = true;
        place.at = out.size();
        out.append(item);
      }
      place.size = item.size();
      place.id_at = out.size();
      out.append(json_item_text(*tree, "id"));
      place.id_size = out.size() - place.id_at;
      place.time_at = out.size();
      out.append(json_item_text(*tree, "updatedAt"));
      place.time_size = out.size() - place.time_at;
    }
    own[part] = std::move(out);
  });
  if (failed) return false;

  side.doc = std::move(root);
  core::JsonValue* list = nullptr;
  for (auto& m : side.doc->members)
    if (m.key == codec.item_list) list = &m.value;
  list->items.resize(n);
  ItemTexts& texts = side.texts;
  texts.own = std::move(own);
  texts.bytes.resize(n);
  std::vector<ListItemKeys> keys(n);
  for (size_t part = 0; part < count; ++part) {
    const std::string& out = texts.own[part];
    for (size_t i = n * part / count, to = n * (part + 1) / count; i < to; ++i) {
      const Place& p = places[i];
      texts.bytes[i] = p.own ? std::string_view(out).substr(p.at, p.size) : text.substr(p.at, p.size);
      keys[i] = {std::string_view(out).substr(p.id_at, p.id_size), std::string_view(out).substr(p.time_at, p.time_size)};
      list->items[i].kind = core::JsonValue::Kind::Object;
      list->items[i].end = p.size;  // the size of its text, as a parsed item's positions give it
    }
  }
  texts.first = list->items.data();
  side.lists.clear();
  side.lists.reserve(row.lists.size());
  side.lists.emplace_back(keys);
  for (size_t i = 1; i < row.lists.size(); ++i) side.lists.emplace_back(list_of(*side.doc, row.lists[i]));
  return true;
}

// Both sides read and indexed. For a large file the reads take most of a
// merge, so the local copy is read and indexed on a thread of its own (on
// this thread when one cannot start) while this thread parses the cloud copy
// and reads it. Both texts are parsed on this thread: the trees are most of
// the memory a merge takes, and a thread started for the merge gets its
// memory page by page from an arena of its own, which makes a parse there
// several times slower.
std::pair<Side, Side> read_sides(const KindCodec& codec, const KindRow& row, std::string_view local,
                                 std::string_view cloud) {
  std::pair<Side, Side> sides;
  if (local.size() + cloud.size() < kSideBySideBytes) {
    read_side(sides.first, codec, row, local, parse_for(codec, local));
    read_side(sides.second, codec, row, cloud, parse_for(codec, cloud));
    return sides;
  }
  // Item by item, the two copies side by side (the local one on a thread of
  // its own, here when one cannot start), each in parts.
  bool local_read = false;
  auto local_reader = core::spawn_thread("sync-merge-read", core::kDefaultThreadStack,
                                         [&] { local_read = read_side_by_items(sides.first, codec, row, local); });
  if (!local_reader) local_read = read_side_by_items(sides.first, codec, row, local);
  const bool cloud_read = read_side_by_items(sides.second, codec, row, cloud);
  if (local_reader) local_reader->join();
  if (local_read && cloud_read) return sides;
  if (local_read || cloud_read) {
    if (!local_read) read_side(sides.first, codec, row, local, parse_for(codec, local));
    if (!cloud_read) read_side(sides.second, codec, row, cloud, parse_for(codec, cloud));
    return sides;
  }
  Parsed local_tree = parse_for(codec, local);
  auto reader = core::spawn_thread("sync-merge-read", core::kDefaultThreadStack,
                                   [&] { read_side(sides.first, codec, row, local, std::move(local_tree)); });
  if (!reader) read_side(sides.first, codec, row, local, std::move(local_tree));
  read_side(sides.second, codec, row, cloud, parse_for(codec, cloud));
  if (reader) reader->join();
  return sides;
}

// The trees of a large merge freed on a thread of their own (here when one
// cannot start): freeing them takes about as long as writing the result, and
// nothing the merge gives back refers to them.
void free_aside(std::pair<Side, Side>&& sides) {
  auto trees = std::make_shared<std::pair<Side, Side>>(std::move(sides));
  (void)core::spawn_detached("sync-merge-free", [trees]() mutable { trees.reset(); });
}

bool has_payload(const core::JsonValue& entry) {
  const core::JsonValue* v = entry.find("encrypted");
  return v && !v->is_null();
}

bool entry_blank(const KindCodec& codec, const core::JsonValue& entry) {
  if (!has_payload(entry)) return json_item_text(entry, "password").empty() && json_item_text(entry, "abbreviation").empty();
  if (!codec.sealed_entry_blank) return false;
  return codec.sealed_entry_blank(entry).value_or(false);
}

// Keeps an entry with content from being replaced by a blank copy of itself:
// each blank merged entry takes the best non-blank copy of its id from either
// side (a sealed copy over a plain one, else the newer).
void password_guard(const KindCodec& codec, std::vector<const core::JsonValue*>& merged,
                    const std::vector<core::JsonValue>& local, const std::vector<core::JsonValue>& cloud) {
  std::map<std::string_view, const core::JsonValue*> candidates;
  auto consider = [&](const core::JsonValue& e) {
    if (entry_blank(codec, e)) return;
    auto [it, added] = candidates.emplace(json_item_text(e, "id"), &e);
    if (added) return;
    const bool kept_sealed = has_payload(*it->second), new_sealed = has_payload(e);
    if ((!kept_sealed && new_sealed) ||
        (kept_sealed == new_sealed &&
         updated_at_is_newer(json_item_text(e, "updatedAt"), json_item_text(*it->second, "updatedAt"))))
      it->second = &e;
  };
  for (const auto& e : local) consider(e);
  for (const auto& e : cloud) consider(e);
  size_t n = 0;
  for (auto& e : merged) {
    if (!entry_blank(codec, *e)) continue;
    auto it = candidates.find(json_item_text(*e, "id"));
    if (it == candidates.end()) continue;
    e = it->second;
    ++n;
  }
  if (n != 0)
    app::session_log_line(app::LogLevel::Info, "sync",
                          "unprotected passwords merge guard: kept " + std::to_string(n) + " entr" +
                              (n == 1 ? "y" : "ies") + " with content over blank incoming");
}

using ListsByKey = std::map<std::string_view, std::vector<const core::JsonValue*>>;

// The item texts of both copies, for the items of their lists that stand
// for one (read_side_by_items).
struct ItemTextsOf {
  const ItemTexts* local = nullptr;
  const ItemTexts* cloud = nullptr;

  std::string_view of(const core::JsonValue* item) const {
    std::string_view t;
    if (local) t = local->of(item);
    if (t.empty() && cloud) t = cloud->of(item);
    return t;
  }
};

// One item of a list: its text where one stands for it (which a compact
// writer reads back into a tree to write without the layout), else its tree.
void write_item(core::JsonWriter& w, bool pretty, const core::JsonValue& item, const ItemTextsOf& texts) {
  if (const std::string_view t = texts.of(&item); !t.empty()) {
    if (pretty) return w.raw_value(t);
    if (auto tree = core::parse_json(t, core::JsonForm::Text)) return write_json_value(w, *tree);
  }
  write_json_value(w, item);
}

// From this many items on a list is written in parts side by side.
constexpr size_t kItemsPerPart = 2048;
constexpr size_t kMostParts = 4;

// The items of the array `w` has open. A long list is cut into parts, each
// written by a writer of its own that goes on where the one before it ends
// (on threads of their own; the first on this one, and any whose thread
// cannot start), and the parts joined in order: the same bytes as one
// writer makes.
void write_items(core::JsonWriter& w, bool pretty, const std::vector<const core::JsonValue*>& items,
                 const ItemTextsOf& item_texts) {
  const size_t parts = std::min(kMostParts, items.size() / kItemsPerPart);
  if (parts < 2) {
    for (const auto* item : items) write_item(w, pretty, *item, item_texts);
    return;
  }
  std::vector<std::string> texts(parts);
  auto write_part = [&, levels = w.levels()](size_t part) {
    const size_t from = items.size() * part / parts, to = items.size() * (part + 1) / parts;
    size_t size = 0;
    for (size_t i = from; i < to; ++i) size += items[i]->end - items[i]->begin;
    // Written in a string of its own, moved to `texts` when done: the strings
    // side by side there share cache lines.
    std::string text;
    text.reserve(size + size / 4);
    core::JsonWriter part_writer(text, pretty, levels, from != 0);
    for (size_t i = from; i < to; ++i) write_item(part_writer, pretty, *items[i], item_texts);
    texts[part] = std::move(text);
  };
  core::run_parts(parts, "sync-merge-write", write_part);
  for (const auto& text : texts) w.raw_elements(text);
}

// The root with some lists replaced, written by `w`: the root's own members
// in order, replaced lists missing from it appended (an empty one only when
// `all` is set), then "ownerId" when the root lacks one and `owner` is given.
// Answers false when the text may differ from what the kind's writer makes
// of it: a member was appended (the writer may order it elsewhere), or a list
// the root held with items came out empty (a writer may leave an empty list
// out). The root itself was written by the kind's writer, so an empty list it
// holds, or one it left out, shows what the writer does with one.
bool write_root(core::JsonWriter& w, bool pretty, const core::JsonValue& root, const ListsByKey& lists,
                const core::JsonValue* owner, const ItemTextsOf& texts, bool all = true) {
  bool same_as_writer = true;
  auto write_list = [&](const std::vector<const core::JsonValue*>& items) {
    w.begin_array();
    write_items(w, pretty, items, texts);
    w.end_array();
  };
  w.begin_object();
  bool has_owner = false;
  for (const auto& m : root.members) {
    w.key(m.key);
    if (auto it = lists.find(m.key); it != lists.end()) {
      if (it->second.empty() && !(m.value.is_array() && m.value.items.empty())) same_as_writer = false;
      write_list(it->second);
    } else if (m.key == "ownerId" && m.value.is_null() && owner) {
      write_json_value(w, *owner);
      has_owner = true;
    } else {
      write_json_value(w, m.value);
      has_owner = has_owner || (m.key == "ownerId" && !m.value.is_null());
    }
  }
  for (const auto& [key, items] : lists) {
    if (root.find(key) || (items.empty() && !all)) continue;
    w.key(key);
    write_list(items);
    same_as_writer = false;
  }
  if (!has_owner && owner && !root.find("ownerId")) {
    w.key("ownerId");
    write_json_value(w, *owner);
    same_as_writer = false;
  }
  w.end_object();
  return same_as_writer;
}

// The kind's own text of the root with its lists replaced. The root and the
// items were all written by the kind's writer, which writes each member from
// its own value, so writing them back pretty gives the writer's bytes without
// reading the document again; where that may not hold (write_root), the
// kind's reader and writer produce the text instead.
// `size_hint` is about the size of the text (the larger copy's), reserved up
// front so a large document is not copied as it grows.
core::Result<std::string> kind_text(const KindCodec& codec, const core::JsonValue& root, const ListsByKey& lists,
                                    const core::JsonValue* owner, size_t size_hint, const ItemTextsOf& texts = {}) {
  std::string out;
  out.reserve(size_hint + size_hint / 8);
  core::JsonWriter pretty(out, true);
  if (write_root(pretty, true, root, lists, owner, texts, false)) return out;
  out.clear();
  core::JsonWriter compact(out, false);
  write_root(compact, false, root, lists, owner, texts);
  return codec.rewrite(out);
}

}  // namespace

void sync_kind_codecs_connect(std::map<SyncFileType, KindCodec> c) {
  std::lock_guard g(codecs().mu);
  codecs().codecs = std::move(c);
}

std::vector<SyncFileType> sync_kinds_with_stores() {
  std::vector<SyncFileType> out;
  for (const auto& r : kind_rows())
    if (r.store_exists) out.push_back(r.kind);
  return out;
}

bool sync_kind_has_codec(SyncFileType kind) { return codec_of(kind).has_value(); }

core::Status sync_kind_read_check(SyncFileType kind, std::string_view text) {
  const KindRow* row = row_of(kind);
  if (!row) return core::err("no reader for " + std::string(sync_file_type_name(kind)) + " on this device");
  auto codec = codec_of(kind);
  if (!codec) return core::err(no_reader(*row));
  if (codec->read_tree) {
    auto doc = core::parse_json(text, core::JsonForm::Text);
    if (doc && codec->read_tree(std::move(doc).value(), text)) return {};
  }
  auto read = codec->rewrite(text);
  if (!read) return core::err(read.error());
  return {};
}

std::vector<std::string> sync_kind_codecs_missing() {
  std::vector<std::string> out;
  for (auto kind : sync_kinds_with_stores())
    if (!codec_of(kind)) out.emplace_back(sync_file_type_name(kind));
  return out;
}

core::Result<MergedDocument> sync_merge_all(SyncFileType kind, std::string_view local, std::string_view cloud,
                                            const IdSet& local_tombstones, const IdSet& cloud_tombstones) {
  if (merged_elsewhere(kind)) return MergedDocument{std::string(local), {}};
  const KindRow* row = row_of(kind);
  const std::string noun(row->noun);
  auto codec = codec_of(kind);
  if (!codec) return core::err("Failed to parse local " + noun + ": " + no_reader(*row));
  auto sides = read_sides(*codec, *row, local, cloud);
  auto& [local_side, cloud_side] = sides;
  auto& local_doc = local_side.doc;
  auto& cloud_doc = cloud_side.doc;
  if (!local_doc) return core::err("Failed to parse local " + noun + ": " + local_doc.error());
  if (!cloud_doc) return core::err("Failed to parse cloud " + noun + ": " + cloud_doc.error());

  IdSet local_ids = local_tombstones, cloud_ids = cloud_tombstones;
  if (kind == SyncFileType::Chords) {
    local_ids = tombstone_ids_without_system_chords(local_tombstones, "local");
    cloud_ids = tombstone_ids_without_system_chords(cloud_tombstones, "cloud");
  }

  // The local root carries the fields that are kept from the local copy.
  ListsByKey merged_lists;
  ListMergeCounts main_counts;
  for (size_t i = 0; i < row->lists.size(); ++i) {
    const auto key = row->lists[i];
    const bool stash_exempt = kind == SyncFileType::Snippets && key == "folders";
    const auto& l = list_of(*local_doc, key);
    const auto& c = list_of(*cloud_doc, key);
    const auto& li = local_side.lists[i];
    const auto& ci = cloud_side.lists[i];
    auto merged = stash_exempt ? merge_lists_by_id(l, li, c, ci, tombstone_ids_without_stash(local_ids),
                                                   tombstone_ids_without_stash(cloud_ids))
                               : merge_lists_by_id(l, li, c, ci, local_ids, cloud_ids);
    if (kind == SyncFileType::UnprotectedPasswords) password_guard(*codec, merged.items, l, c);
    if (i == 0) main_counts = merged.counts;
    merged_lists[key] = std::move(merged.items);
  }
  const core::JsonValue* cloud_owner = cloud_doc->find("ownerId");
  if (cloud_owner && cloud_owner->is_null()) cloud_owner = nullptr;
  auto text = kind_text(*codec, *local_doc, merged_lists, cloud_owner, std::max(local.size(), cloud.size()),
                        ItemTextsOf{&local_side.texts, &cloud_side.texts});
  if (!text) return core::err("Failed to serialize merged " + noun + ": " + text.error());
  merged_lists.clear();
  if (local.size() + cloud.size() >= kSideBySideBytes) free_aside(std::move(sides));
  return MergedDocument{std::move(text).value(), main_counts};
}

core::Result<std::string> sync_apply_merged(SyncFileType kind, std::string_view content, const IdSet& tombstoned) {
  if (tombstoned.empty() || merged_elsewhere(kind)) return std::string(content);
  const KindRow* row = row_of(kind);
  const std::string fail = "Failed to parse " + std::string(row->noun) + ": ";
  auto codec = codec_of(kind);
  if (!codec) return core::err(fail + no_reader(*row));
  auto doc = read_kind(*codec, content);
  if (!doc) return core::err(fail + doc.error());
  // Snippet and genius folders stay even when tombstoned: only the first
  // list of those kinds is stripped.
  const bool items_only = kind == SyncFileType::Snippets || kind == SyncFileType::GeniusSnippets;
  ListsByKey kept;
  for (size_t i = 0; i < row->lists.size() && !(items_only && i > 0); ++i) {
    const core::JsonValue* list = doc->find(row->lists[i]);
    if (!list || !list->is_array()) continue;
    auto& items = kept[row->lists[i]];
    for (const auto& item : list->items)
      if (!tombstoned.contains(json_item_text(item, "id"))) items.push_back(&item);
  }
  auto text = kind_text(*codec, *doc, kept, nullptr, content.size());
  if (!text) return core::err("Failed to serialize: " + text.error());
  return std::move(text).value();
}

IdSet sync_items_missing_and_unchanged(SyncFileType kind, std::string_view local, std::string_view cloud,
                                        std::string_view since) {
  IdSet out;
  const KindRow* row = row_of(kind);
  const auto cutoff = core::parse_rfc3339(since);
  if (!row || !cutoff) return out;
  auto l = core::parse_json(local, core::JsonForm::Text);
  auto c = core::parse_json(cloud, core::JsonForm::Text);
  if (!l || !c || !l->is_object() || !c->is_object()) return out;
  for (auto key : row->lists) {
    IdSet in_cloud;
    for (const auto& item : list_of(*c, key)) in_cloud.insert(std::string(json_item_text(item, "id")));
    for (const auto& item : list_of(*l, key)) {
      const std::string_view id = json_item_text(item, "id");
      if (id.empty() || in_cloud.contains(id)) continue;
      // An item without a readable time may be one added since: it stays.
      const auto at = core::parse_rfc3339(json_item_text(item, "updatedAt"));
      if (at && *at <= *cutoff) out.insert(std::string(id));
    }
  }
  return out;
}

}  // namespace quillon::sync

// The account's cloud files and their server-side snapshots, kept under
// <data>/sync_storage/<user id>/ (never under storage/, which the public
// route serves without a session). Both functions need a live session and
// act for its user only.
//
//   sync-storage?action=<a>&path=<relative path>
//     upload   POST, the body is the file, stored atomically; answers
//              {"success": true, "sha256": <hex SHA-256 of the body>}. With
//              x-expected-sha (the hex SHA-256 of the copy the writer read,
//              or "none": it read no file) a stored copy that is not that one
//              answers 412 {"error_code": "STALE_WRITE"} and nothing changes.
//              vault.json is guarded its own way: identical bytes answer
//              {"unchanged": true}; with x-expected-sha a stored copy of
//              another hash answers 409 {"error_code": "VAULT_STALE_BASE"};
//              a stored copy of a higher "epoch" answers {"ignored":
//              "superseded"} and is kept.
//     download GET: the bytes, or 404 "Object not found"
//     list     GET: [{name, id, created_at, metadata: {size}}] of the files
//              directly in the folder `path` ("" is the root), by name,
//              paged by limit (at most 1000) and offset
//     delete   DELETE: 200, or 404 "Object not found"
//   A path is relative, without empty, "." or ".." segments, backslash or
//   NUL (else 400 "Invalid path").
//
//   backup-snapshot?action=<a>
//   The files live in the store's cloud tree of the account (cloud_files.h);
//   a snapshot, a pre-restore copy and a purge each run as one step of it.
//
//     snapshot POST: copies the root files to backups/<UTC date>/ and answers
//              {files, folder}; {skipped: true} when today's exists;
//              pinnedPrevious names the last snapshot when a file shrank
//              below half of its copy there (that snapshot is then pinned);
//              beyond 30 snapshots the oldest unpinned ones are removed and
//              listed in pruneLog
//     list     GET: {snapshots: [{folder, kind, createdAt, files: [{name,
//              size}], pinned}]}, newest first; kind "daily" or "pre_restore"
//     pre_restore POST: copies the root files to backups/pre-restore-<UTC
//              stamp>[-<n>]/ and answers {folder, files}; only the 5 newest
//              such copies are kept; a restore then
//              reads a snapshot's files through sync-storage's download of
//              backups/<folder>/<file>
//     audit    POST: {plaintextCopies, unparseableCopies} over the snapshot
//              copies of unprotected_passwords.json (plaintext: an entry with
//              a readable password, abbreviation, username or name)
//     purge_plaintext_v2 POST: deletes those plaintext copies; {success,
//              deleted, kept, idsMissingFromLive} (kept: unparseable copies;
//              idsMissingFromLive: ids in deleted copies that the live file
//              lacks)
#include <algorithm>
#include <cctype>
#include <ctime>
#include <set>

#include "core/clock.h"
#include "local_backend/account_common.h"
#include "local_backend/functions.h"
#include "local_backend/local_backend.h"

namespace quillon::local_backend {

namespace {

constexpr size_t kStorageBodyLimit = 64 * 1024 * 1024;
constexpr size_t kMaxPageSize = 1000;
constexpr size_t kDefaultPageSize = 100;
constexpr size_t kMaxSnapshots = 30;
constexpr size_t kMaxPreRestoreSnapshots = 5;
constexpr const char* kBackupsFolder = "backups";
constexpr const char* kPreRestorePrefix = "pre-restore-";
constexpr const char* kPinnedMarker = ".pinned";
constexpr const char* kPasswordsFile = "unprotected_passwords.json";
constexpr const char* kExpectNoFile = "none";

net::HttpResponse not_found() { return json_error(404, "Object not found"); }
net::HttpResponse ok(nlohmann::ordered_json j = {{"success", true}}) {
  return net::HttpResponse::json(200, j.dump());
}

bool plain_component(std::string_view s) {
  return !s.empty() && s != "." && s != ".." && s.find('/') == std::string_view::npos &&
         s.find('\\') == std::string_view::npos && s.find('\0') == std::string_view::npos;
}

// The path's segments, none when it is not a plain relative path.
std::optional<std::vector<std::string>> path_segments(std::string_view path) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t slash = path.find('/', start);
    std::string_view seg = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (!plain_component(seg)) return std::nullopt;
    out.emplace_back(seg);
    if (slash == std::string_view::npos) return out;
    start = slash + 1;
  }
}


std::string utc_format(const char* fmt) {
  std::time_t t = std::chrono::system_clock::to_time_t(core::clock().utc_now());
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, fmt, &tm);
  return buf;
}

std::string utc_of(core::WallTime w) {
  std::time_t t = std::chrono::system_clock::to_time_t(w);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S+00:00", &tm);
  return buf;
}

uint64_t epoch_of(std::string_view blob) {
  auto j = nlohmann::json::parse(blob, nullptr, false);
  if (!j.is_object()) return 0;
  auto e = j.find("epoch");
  return e != j.end() && e->is_number_unsigned() ? e->get<uint64_t>() : 0;
}

std::string join(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

std::vector<std::string> names_of(const core::Result<std::vector<CloudEntry>>& entries) {
  std::vector<std::string> out;
  if (entries)
    for (const auto& e : *entries) out.push_back(e.name);
  return out;
}

size_t query_size(const net::HttpRequest& req, const char* name, size_t fallback) {
  auto v = req.query_param(name);
  if (!v || v->empty() || v->size() > 9 || !std::all_of(v->begin(), v->end(), ::isdigit)) return fallback;
  return std::stoul(*v);
}

net::HttpResponse stale_write() {
  return json_error(412, "the cloud copy changed since it was read; read it again and retry", "STALE_WRITE");
}

// How often the vault's guard reads again when another writer replaced the
// copy it decided on.
constexpr int kVaultAttempts = 8;

// A write names the copy it replaces: x-expected-sha is the hex SHA-256 of
// that copy, or "none" when it expects no file. The store checks and writes
// in one step, so two writers naming the same copy cannot both win.
// vault.json keeps its own answers, each decided on the copy the write then
// replaces.
net::HttpResponse upload(const FunctionCall& call, CloudTree& tree, const std::string& path) {
  const std::string& body = call.request.body;
  const std::string expected = call.request.header("x-expected-sha");
  const std::string sha = sha256_hex(body);
  if (path != "vault.json") {
    Expect expect = expected.empty()             ? Expect::any()
                    : expected == kExpectNoFile  ? Expect::none()
                                                 : Expect::sha(expected);
    auto w = tree.write(path, body, expect);
    if (!w) return json_error(500, w.error());
    if (*w == WriteOutcome::Stale) return stale_write();
    return ok({{"success", true}, {"sha256", sha}});
  }
  for (int attempt = 0; attempt < kVaultAttempts; ++attempt) {
    auto stored = tree.read(path);
    if (!stored) return json_error(500, stored.error());
    if (*stored) {
      const StoredFile& cur = **stored;
      if (cur.bytes == body) return ok({{"success", true}, {"unchanged", true}, {"sha256", sha}});
      if (!expected.empty() && expected != cur.sha256)
        return json_error(409, "the cloud vault changed since it was last synced", "VAULT_STALE_BASE");
      if (epoch_of(cur.bytes) > epoch_of(body)) return ok({{"success", true}, {"ignored", "superseded"}});
    }
    auto w = tree.write(path, body, *stored ? Expect::sha((*stored)->sha256) : Expect::none());
    if (!w) return json_error(500, w.error());
    if (*w == WriteOutcome::Written) return ok({{"success", true}, {"sha256", sha}});
  }
  return json_error(409, "the cloud vault changed since it was last synced", "VAULT_STALE_BASE");
}

net::HttpResponse list(const FunctionCall& call, CloudTree& tree, const std::string& folder) {
  const size_t limit = std::min(query_size(call.request, "limit", kDefaultPageSize), kMaxPageSize);
  const size_t offset = query_size(call.request, "offset", 0);
  auto entries = tree.files(folder);
  if (!entries) return json_error(500, entries.error());
  const std::string rel = folder.empty() ? "" : folder + "/";
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (size_t i = offset; i < entries->size() && i < offset + limit; ++i) {
    const CloudEntry& e = (*entries)[i];
    nlohmann::ordered_json o;
    o["name"] = e.name;
    o["id"] = sha256_hex(call.session->user_id + "/" + rel + e.name).substr(0, 32);
    o["created_at"] = e.modified ? nlohmann::ordered_json(utc_of(*e.modified)) : nullptr;
    o["metadata"] = {{"size", e.size}};
    out.push_back(std::move(o));
  }
  return net::HttpResponse::json(200, out.dump());
}

net::HttpResponse sync_storage(const FunctionCall& call) {
  const std::string raw = call.request.query_param("path").value_or("");
  const bool listing = call.action == "list";
  std::string path = raw;
  if (listing && path.ends_with('/')) path.pop_back();
  if (!(listing && path.empty()) && !path_segments(path)) return json_error(400, "Invalid path");
  if (!plain_component(call.session->user_id)) return json_error(400, "Invalid user");
  auto tree = call.store.cloud().tree(call.session->user_id);
  const std::string& method = call.request.method;
  if (call.action == "upload" && method == "POST") return upload(call, *tree, path);
  if (call.action == "download" && method == "GET") {
    auto stored = tree->read(path);
    if (!stored) return json_error(500, stored.error());
    if (!*stored) return not_found();
    net::HttpResponse r;
    r.content_type = "application/octet-stream";
    r.body = std::move((*stored)->bytes);
    return r;
  }
  if (listing && method == "GET") return list(call, *tree, path);
  if (call.action == "delete" && method == "DELETE") {
    auto removed = tree->remove(path);
    if (!removed) return json_error(500, removed.error());
    if (!*removed) return not_found();
    return ok();
  }
  if (call.action == "upload" || call.action == "download" || listing || call.action == "delete")
    return json_error(405, "method not allowed");
  return json_error(400, "unknown action: " + call.action);
}

// Copies the root files into backups/<folder>/; the number copied.
core::Result<size_t> copy_root(CloudTree& tree, const std::string& folder) {
  const std::string dest = std::string(kBackupsFolder) + "/" + folder;
  if (auto st = tree.make_folder(dest); !st) return std::move(st).take_error();
  auto files = tree.files("");
  if (!files) return std::move(files).take_error();
  size_t n = 0;
  for (const auto& f : *files) {
    if (auto st = tree.copy(f.name, dest + "/" + f.name); !st) return std::move(st).take_error();
    ++n;
  }
  return n;
}

bool is_daily(std::string_view folder) { return folder.size() == 10 && folder[4] == '-' && folder[7] == '-'; }

bool pinned(CloudTree& tree, const std::string& folder) {
  auto marker = tree.read(join(folder, kPinnedMarker));
  return marker && *marker;
}

uint64_t size_in(const std::vector<CloudEntry>& entries, const std::string& name) {
  for (const auto& e : entries)
    if (e.name == name) return e.size;
  return 0;
}

net::HttpResponse snapshot(CloudTree& tree) {
  const std::string backups = kBackupsFolder;
  const std::string today = utc_format("%Y-%m-%d");
  auto existing = tree.folders(backups);
  if (!existing) return json_error(500, existing.error());
  std::vector<std::string> daily;
  for (const auto& f : *existing) {
    if (f.name == today) return ok({{"skipped", true}, {"folder", today}});
    if (is_daily(f.name)) daily.push_back(f.name);
  }
  nlohmann::ordered_json out = {{"success", true}};
  // The shrink guard: a file that collapsed keeps the last good snapshot.
  if (!daily.empty()) {
    const std::string last = backups + "/" + daily.back();
    auto root = tree.files("");
    auto before = tree.files(last);
    if (!root || !before) return json_error(500, !root ? root.error() : before.error());
    for (const auto& f : *root) {
      uint64_t was = size_in(*before, f.name);
      if (was > 0 && f.size * 2 < was) {
        auto w = tree.write(last + "/" + kPinnedMarker, f.name, Expect::any());
        if (!w) return json_error(500, w.error());
        out["pinnedPrevious"] = daily.back();
        break;
      }
    }
  }
  auto n = copy_root(tree, today);
  if (!n) return json_error(500, n.error());
  out["files"] = *n;
  out["folder"] = today;
  daily.push_back(today);
  nlohmann::ordered_json prune_log = nlohmann::ordered_json::array();
  size_t count = daily.size();
  for (const auto& f : daily) {
    if (count <= kMaxSnapshots) break;
    if (f == today || pinned(tree, backups + "/" + f)) continue;
    if (auto st = tree.remove_tree(backups + "/" + f); !st) return json_error(500, st.error());
    prune_log.push_back("pruned " + f);
    --count;
  }
  if (!prune_log.empty()) out["pruneLog"] = std::move(prune_log);
  return ok(std::move(out));
}

// A safety copy's place in time: its stamp, then the "-<n>" of copies taken
// within one second (1 without one).
std::pair<std::string, unsigned long> pre_restore_order(const std::string& folder) {
  const std::string rest = folder.substr(std::string_view(kPreRestorePrefix).size());
  const size_t z = rest.find('Z');
  unsigned long n = 1;
  if (z != std::string::npos && z + 2 < rest.size() && rest[z + 1] == '-') {
    const std::string count = rest.substr(z + 2);
    if (count.size() < 9 && std::all_of(count.begin(), count.end(), ::isdigit)) n = std::stoul(count);
  }
  return {rest.substr(0, z), n};
}

// Keeps the newest kMaxPreRestoreSnapshots safety copies.
core::Status prune_pre_restore(CloudTree& tree) {
  std::vector<std::string> safety;
  for (const auto& f : names_of(tree.folders(kBackupsFolder)))
    if (f.starts_with(kPreRestorePrefix)) safety.push_back(f);
  if (safety.size() <= kMaxPreRestoreSnapshots) return {};
  std::sort(safety.begin(), safety.end(),
            [](const std::string& a, const std::string& b) { return pre_restore_order(a) < pre_restore_order(b); });
  for (size_t i = 0; i + kMaxPreRestoreSnapshots < safety.size(); ++i)
    if (auto st = tree.remove_tree(std::string(kBackupsFolder) + "/" + safety[i]); !st) return st;
  return {};
}

net::HttpResponse list_snapshots(CloudTree& tree) {
  const std::string backups = kBackupsFolder;
  auto folders = tree.folders(backups);
  if (!folders) return json_error(500, folders.error());
  std::reverse(folders->begin(), folders->end());
  nlohmann::ordered_json snaps = nlohmann::ordered_json::array();
  for (const auto& f : *folders) {
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    auto entries = tree.files(backups + "/" + f.name);
    if (!entries) return json_error(500, entries.error());
    for (const auto& e : *entries) files.push_back({{"name", e.name}, {"size", e.size}});
    snaps.push_back({{"folder", f.name},
                     {"kind", is_daily(f.name) ? "daily" : "pre_restore"},
                     {"createdAt", f.modified ? utc_of(*f.modified) : ""},
                     {"files", std::move(files)},
                     {"pinned", pinned(tree, backups + "/" + f.name)}});
  }
  return ok({{"success", true}, {"snapshots", std::move(snaps)}});
}

enum class CopyState { Clean, Plaintext, Unparseable };

bool readable_entry(const nlohmann::json& e) {
  for (const char* k : {"password", "abbreviation", "username", "name"}) {
    auto it = e.find(k);
    if (it != e.end() && it->is_string() && !it->get<std::string>().empty()) return true;
  }
  return false;
}

CopyState copy_state(std::string_view text) {
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object() || !j.contains("passwords") || !j["passwords"].is_array()) return CopyState::Unparseable;
  for (const auto& e : j["passwords"])
    if (e.is_object() && readable_entry(e)) return CopyState::Plaintext;
  return CopyState::Clean;
}

std::set<std::string> entry_ids(std::string_view text) {
  std::set<std::string> ids;
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object() || !j.contains("passwords") || !j["passwords"].is_array()) return ids;
  for (const auto& e : j["passwords"])
    if (e.is_object() && e.contains("id") && e["id"].is_string()) ids.insert(e["id"].get<std::string>());
  return ids;
}

net::HttpResponse audit_or_purge(CloudTree& tree, bool purge) {
  const std::string backups = kBackupsFolder;
  size_t plaintext = 0, unparseable = 0, deleted = 0;
  std::set<std::string> missing;
  std::set<std::string> live;
  if (auto t = tree.read(kPasswordsFile); t && *t) live = entry_ids((*t)->bytes);
  auto folders = tree.folders(backups);
  if (!folders) return json_error(500, folders.error());
  for (const auto& f : *folders) {
    const std::string copy = backups + "/" + f.name + "/" + kPasswordsFile;
    auto text = tree.read(copy);
    if (!text) return json_error(500, text.error());
    if (!*text) continue;
    switch (copy_state((*text)->bytes)) {
      case CopyState::Clean: break;
      case CopyState::Unparseable: ++unparseable; break;
      case CopyState::Plaintext:
        ++plaintext;
        if (!purge) break;
        for (const auto& id : entry_ids((*text)->bytes))
          if (!live.contains(id)) missing.insert(id);
        if (auto st = tree.remove(copy); !st) return json_error(500, st.error());
        ++deleted;
        break;
    }
  }
  if (!purge) return ok({{"success", true}, {"plaintextCopies", plaintext}, {"unparseableCopies", unparseable}});
  return ok({{"success", true}, {"deleted", deleted}, {"kept", unparseable}, {"idsMissingFromLive", missing.size()}});
}

net::HttpResponse pre_restore(CloudTree& tree) {
  // Two restores within one second each keep their own copy.
  const std::string stamp = kPreRestorePrefix + utc_format("%Y-%m-%dT%H-%M-%SZ");
  // The counter goes past every copy of that second, also one pruned
  // since, so a new copy always sorts newest.
  unsigned long last = 0;
  for (const auto& f : names_of(tree.folders(kBackupsFolder)))
    if (f.starts_with(stamp)) last = std::max(last, pre_restore_order(f).second);
  const std::string folder = last == 0 ? stamp : stamp + "-" + std::to_string(last + 1);
  auto n = copy_root(tree, folder);
  if (!n) return json_error(500, n.error());
  if (auto st = prune_pre_restore(tree); !st) return json_error(500, st.error());
  return ok({{"success", true}, {"folder", folder}, {"files", *n}});
}

net::HttpResponse backup_snapshot(const FunctionCall& call) {
  if (!plain_component(call.session->user_id)) return json_error(400, "Invalid user");
  const std::string& user = call.session->user_id;
  const std::string& method = call.request.method;
  if (call.action == "list") {
    if (method != "GET") return json_error(405, "method not allowed");
    return list_snapshots(*call.store.cloud().tree(user));
  }
  if (method != "POST") return json_error(405, "method not allowed");
  std::function<net::HttpResponse(CloudTree&)> step;
  if (call.action == "snapshot") step = snapshot;
  else if (call.action == "pre_restore") step = pre_restore;
  else if (call.action == "audit") step = [](CloudTree& t) { return audit_or_purge(t, false); };
  else if (call.action == "purge_plaintext_v2") step = [](CloudTree& t) { return audit_or_purge(t, true); };
  else return json_error(400, "unknown action: " + call.action);
  // The step's changes land together or not at all.
  net::HttpResponse answer;
  auto st = call.store.cloud().atomically(user, [&](CloudTree& tree) {
    answer = step(tree);
    return answer.status < 300;
  });
  if (!st) return json_error(500, st.error());
  return answer;
}

}  // namespace

void register_sync_functions(FunctionRegistry& registry) {
  registry["sync-storage"] = Function{.needs_session = true,
                                      .handler = sync_storage,
                                      .body_limit = kStorageBodyLimit,
                                      .methods = {"GET", "POST", "DELETE"},
                                      .json_body = false};
  registry["backup-snapshot"] =
      Function{.needs_session = true, .handler = backup_snapshot, .methods = {"GET", "POST"}};
}

}  // namespace quillon::local_backend

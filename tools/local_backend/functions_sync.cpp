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

#include <openssl/sha.h>

#include "core/clock.h"
#include "core/env.h"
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

std::filesystem::path user_root(const Store& store, const Session& s) {
  return store.dir() / "sync_storage" / s.user_id;
}

std::string sha256_hex(std::string_view data) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), d);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : d) {
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0xf]);
  }
  return out;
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

// Regular files directly in a folder, by name.
std::vector<std::string> files_in(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  auto entries = core::env().list_dir(dir);
  if (!entries) return out;
  for (const auto& e : *entries)
    if (!e.is_dir && !e.name.starts_with(".") && e.name.find(".tmp-") == std::string::npos) out.push_back(e.name);
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> folders_in(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  auto entries = core::env().list_dir(dir);
  if (!entries) return out;
  for (const auto& e : *entries)
    if (e.is_dir) out.push_back(e.name);
  std::sort(out.begin(), out.end());
  return out;
}

uint64_t size_of(const std::filesystem::path& p) {
  auto info = core::env().stat(p);
  return info && info->exists ? info->size : 0;
}

size_t query_size(const net::HttpRequest& req, const char* name, size_t fallback) {
  auto v = req.query_param(name);
  if (!v || v->empty() || v->size() > 9 || !std::all_of(v->begin(), v->end(), ::isdigit)) return fallback;
  return std::stoul(*v);
}

// A write names the copy it replaces: x-expected-sha is the hex SHA-256 of
// that copy, or "none" when it expects no file. The check and the write run
// under the store's lock, so two writers naming the same copy cannot both
// win. vault.json keeps its own answers.
net::HttpResponse upload(const FunctionCall& call, const std::filesystem::path& file, std::string_view name) {
  auto lock = call.store.lock();
  if (!lock) return json_error(500, lock.error());
  const std::string& body = call.request.body;
  const std::string expected = call.request.header("x-expected-sha");
  auto stored = core::env().read_file_if_exists(file);
  if (!stored) return json_error(500, stored.error());
  if (name == "vault.json") {
    if (*stored) {
      if (**stored == body) return ok({{"success", true}, {"unchanged", true}, {"sha256", sha256_hex(body)}});
      if (!expected.empty() && expected != sha256_hex(**stored))
        return json_error(409, "the cloud vault changed since it was last synced", "VAULT_STALE_BASE");
      if (epoch_of(**stored) > epoch_of(body)) return ok({{"success", true}, {"ignored", "superseded"}});
    }
  } else if (!expected.empty()) {
    const bool holds_expected =
        expected == kExpectNoFile ? !*stored : *stored && expected == sha256_hex(**stored);
    if (!holds_expected)
      return json_error(412, "the cloud copy changed since it was read; read it again and retry", "STALE_WRITE");
  }
  if (auto st = core::env().create_dirs(file.parent_path(), core::kPrivateDirMode); !st)
    return json_error(500, st.error());
  if (auto st = core::env().write_file_atomic(file, body); !st) return json_error(500, st.error());
  return ok({{"success", true}, {"sha256", sha256_hex(body)}});
}

net::HttpResponse list(const FunctionCall& call, const std::filesystem::path& dir, const std::string& rel) {
  const size_t limit = std::min(query_size(call.request, "limit", kDefaultPageSize), kMaxPageSize);
  const size_t offset = query_size(call.request, "offset", 0);
  const auto names = files_in(dir);
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (size_t i = offset; i < names.size() && i < offset + limit; ++i) {
    auto info = core::env().stat(dir / names[i]);
    nlohmann::ordered_json o;
    o["name"] = names[i];
    o["id"] = sha256_hex(call.session->user_id + "/" + rel + names[i]).substr(0, 32);
    o["created_at"] = info && info->exists ? nlohmann::ordered_json(utc_of(info->modified)) : nullptr;
    o["metadata"] = {{"size", info && info->exists ? info->size : 0}};
    out.push_back(std::move(o));
  }
  return net::HttpResponse::json(200, out.dump());
}

net::HttpResponse sync_storage(const FunctionCall& call) {
  const std::string raw = call.request.query_param("path").value_or("");
  const bool listing = call.action == "list";
  std::string path = raw;
  if (listing && path.ends_with('/')) path.pop_back();
  std::vector<std::string> segs;
  if (!(listing && path.empty())) {
    auto s = path_segments(path);
    if (!s) return json_error(400, "Invalid path");
    segs = std::move(*s);
  }
  if (!plain_component(call.session->user_id)) return json_error(400, "Invalid user");
  std::filesystem::path target = user_root(call.store, *call.session);
  for (const auto& s : segs) target /= s;
  const std::string& method = call.request.method;
  if (call.action == "upload" && method == "POST") return upload(call, target, path);
  if (call.action == "download" && method == "GET") {
    auto info = core::env().stat(target);
    if (!info || !info->exists || !info->is_regular) return not_found();
    auto bytes = core::env().read_file(target);
    if (!bytes) return json_error(500, bytes.error());
    net::HttpResponse r;
    r.content_type = "application/octet-stream";
    r.body = std::move(bytes).value();
    return r;
  }
  if (listing && method == "GET") return list(call, target, path.empty() ? "" : path + "/");
  if (call.action == "delete" && method == "DELETE") {
    auto lock = call.store.lock();
    if (!lock) return json_error(500, lock.error());
    auto info = core::env().stat(target);
    if (!info || !info->exists || !info->is_regular) return not_found();
    if (auto st = core::env().remove_file(target); !st) return json_error(500, st.error());
    return ok();
  }
  if (call.action == "upload" || call.action == "download" || listing || call.action == "delete")
    return json_error(405, "method not allowed");
  return json_error(400, "unknown action: " + call.action);
}

// Copies the root files into backups/<folder>/; the number copied.
core::Result<size_t> copy_root(const std::filesystem::path& root, const std::string& folder) {
  const auto dest = root / kBackupsFolder / folder;
  if (auto st = core::env().create_dirs(dest, core::kPrivateDirMode); !st) return std::move(st).take_error();
  size_t n = 0;
  for (const auto& name : files_in(root)) {
    if (auto st = core::env().copy_file(root / name, dest / name); !st) return std::move(st).take_error();
    ++n;
  }
  return n;
}

bool is_daily(std::string_view folder) { return folder.size() == 10 && folder[4] == '-' && folder[7] == '-'; }

bool pinned(const std::filesystem::path& folder) { return core::env().exists(folder / kPinnedMarker); }

net::HttpResponse snapshot(const std::filesystem::path& root) {
  const auto backups = root / kBackupsFolder;
  const std::string today = utc_format("%Y-%m-%d");
  if (core::env().is_dir(backups / today)) return ok({{"skipped", true}, {"folder", today}});
  std::vector<std::string> daily;
  for (const auto& f : folders_in(backups))
    if (is_daily(f)) daily.push_back(f);
  nlohmann::ordered_json out = {{"success", true}};
  // The shrink guard: a file that collapsed keeps the last good snapshot.
  if (!daily.empty()) {
    const auto last = backups / daily.back();
    for (const auto& name : files_in(root)) {
      uint64_t before = size_of(last / name);
      if (before > 0 && size_of(root / name) * 2 < before) {
        if (auto st = core::env().write_file_atomic(last / kPinnedMarker, name); !st) return json_error(500, st.error());
        out["pinnedPrevious"] = daily.back();
        break;
      }
    }
  }
  auto n = copy_root(root, today);
  if (!n) return json_error(500, n.error());
  out["files"] = *n;
  out["folder"] = today;
  daily.push_back(today);
  nlohmann::ordered_json prune_log = nlohmann::ordered_json::array();
  size_t count = daily.size();
  for (const auto& f : daily) {
    if (count <= kMaxSnapshots) break;
    if (pinned(backups / f) || f == today) continue;
    if (auto st = core::env().remove_tree(backups / f); !st) return json_error(500, st.error());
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
core::Status prune_pre_restore(const std::filesystem::path& backups) {
  std::vector<std::string> safety;
  for (const auto& f : folders_in(backups))
    if (f.starts_with(kPreRestorePrefix)) safety.push_back(f);
  if (safety.size() <= kMaxPreRestoreSnapshots) return {};
  std::sort(safety.begin(), safety.end(),
            [](const std::string& a, const std::string& b) { return pre_restore_order(a) < pre_restore_order(b); });
  for (size_t i = 0; i + kMaxPreRestoreSnapshots < safety.size(); ++i)
    if (auto st = core::env().remove_tree(backups / safety[i]); !st) return st;
  return {};
}

net::HttpResponse list_snapshots(const std::filesystem::path& root) {
  const auto backups = root / kBackupsFolder;
  auto folders = folders_in(backups);
  std::reverse(folders.begin(), folders.end());
  nlohmann::ordered_json snaps = nlohmann::ordered_json::array();
  for (const auto& f : folders) {
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    for (const auto& name : files_in(backups / f)) files.push_back({{"name", name}, {"size", size_of(backups / f / name)}});
    auto info = core::env().stat(backups / f);
    snaps.push_back({{"folder", f},
                     {"kind", is_daily(f) ? "daily" : "pre_restore"},
                     {"createdAt", info && info->exists ? utc_of(info->modified) : ""},
                     {"files", std::move(files)},
                     {"pinned", pinned(backups / f)}});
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

net::HttpResponse audit_or_purge(const std::filesystem::path& root, bool purge) {
  const auto backups = root / kBackupsFolder;
  size_t plaintext = 0, unparseable = 0, deleted = 0;
  std::set<std::string> missing;
  std::set<std::string> live;
  if (auto t = core::env().read_file_if_exists(root / kPasswordsFile); t && *t) live = entry_ids(**t);
  for (const auto& f : folders_in(backups)) {
    const auto copy = backups / f / kPasswordsFile;
    auto text = core::env().read_file_if_exists(copy);
    if (!text || !*text) continue;
    switch (copy_state(**text)) {
      case CopyState::Clean: break;
      case CopyState::Unparseable: ++unparseable; break;
      case CopyState::Plaintext:
        ++plaintext;
        if (!purge) break;
        for (const auto& id : entry_ids(**text))
          if (!live.contains(id)) missing.insert(id);
        if (auto st = core::env().remove_file(copy); !st) return json_error(500, st.error());
        ++deleted;
        break;
    }
  }
  if (!purge) return ok({{"success", true}, {"plaintextCopies", plaintext}, {"unparseableCopies", unparseable}});
  return ok({{"success", true}, {"deleted", deleted}, {"kept", unparseable}, {"idsMissingFromLive", missing.size()}});
}

net::HttpResponse backup_snapshot(const FunctionCall& call) {
  if (!plain_component(call.session->user_id)) return json_error(400, "Invalid user");
  const auto root = user_root(call.store, *call.session);
  const std::string& method = call.request.method;
  if (call.action == "list") {
    if (method != "GET") return json_error(405, "method not allowed");
    return list_snapshots(root);
  }
  if (method != "POST") return json_error(405, "method not allowed");
  auto lock = call.store.lock();
  if (!lock) return json_error(500, lock.error());
  if (call.action == "snapshot") return snapshot(root);
  if (call.action == "pre_restore") {
    // Two restores within one second each keep their own copy.
    const std::string stamp = kPreRestorePrefix + utc_format("%Y-%m-%dT%H-%M-%SZ");
    // The counter goes past every copy of that second, also one pruned
    // since, so a new copy always sorts newest.
    unsigned long last = 0;
    for (const auto& f : folders_in(root / kBackupsFolder))
      if (f.starts_with(stamp)) last = std::max(last, pre_restore_order(f).second);
    const std::string folder = last == 0 ? stamp : stamp + "-" + std::to_string(last + 1);
    auto n = copy_root(root, folder);
    if (!n) return json_error(500, n.error());
    if (auto st = prune_pre_restore(root / kBackupsFolder); !st) return json_error(500, st.error());
    return ok({{"success", true}, {"folder", folder}, {"files", *n}});
  }
  if (call.action == "audit") return audit_or_purge(root, false);
  if (call.action == "purge_plaintext_v2") return audit_or_purge(root, true);
  return json_error(400, "unknown action: " + call.action);
}

}  // namespace

void register_sync_functions(FunctionRegistry& registry) {
  registry["sync-storage"] = Function{.needs_session = true,
                                      .handler = sync_storage,
                                      .body_limit = kStorageBodyLimit,
                                      .methods = {"GET", "POST", "DELETE"}};
  registry["backup-snapshot"] =
      Function{.needs_session = true, .handler = backup_snapshot, .methods = {"GET", "POST"}};
}

}  // namespace quillon::local_backend

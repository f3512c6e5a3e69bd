// The clients of the backend's "sync-storage" function (the account's files
// in the cloud, by path relative to the account's folder) and its
// "backup-snapshot" function (server-side snapshots of those files).
//
// Every request carries `apikey` and "Authorization: Bearer" with the
// anonymous key, then `x-session-token` and `x-user-id` of the SyncApi; an
// upload adds its Content-Type. URLs are
//   <backend>/functions/v1/sync-storage?action=<action>&path=<path, every
//       byte but A-Z a-z 0-9 - . _ ~ as %XX>
//   <backend>/functions/v1/backup-snapshot?action=<action>
// Answers:
//   upload   2xx ok; else "Upload failed (<status>): <body>"
//   download 2xx the body; 404 "File not found" (the one missing-file
//            answer, see is_not_found_error); else "Download failed (…): …"
//   list     pages of 1000 ("&limit=1000&offset=N") until a short page;
//            entries with a null id dropped; "List failed (…): …",
//            "List parse failed: …"
//   delete   2xx or 404 ok; else "Delete failed (<status>): <body>"
// A request that gets no answer fails with "<Op> request failed: <reason>".
//
// The calls block their thread until the answer is read (60 s at most). A
// SyncApi is immutable and may be used from several threads at once; they
// share one HTTP client while the proxy setting is unchanged.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "net/http_client.h"
#include "sync/sync_timing.h"

namespace quillon::sync {

inline constexpr size_t kStorageListPageSize = 1000;
inline constexpr int kSyncRequestTimeoutSecs = 60;

struct SyncApi {
  std::string user_id;
  std::string session_token;
  std::shared_ptr<net::HttpClient> client;
  SyncTiming timing;  // the named delays; tests shorten them
};

struct StorageObject {
  std::string name;
  std::optional<std::string> id;
  std::optional<std::string> created_at;
  nlohmann::json metadata;  // null when absent
};

// The context for a user; the client is shared while the proxy setting is
// unchanged. "Invalid proxy URL: …", "Failed to create HTTP client: …".
core::Result<SyncApi> sync_http_client(std::string user_id, std::string session_token);

std::string sync_storage_request(std::string_view action, std::string_view path);

core::Status sync_storage_upload(const SyncApi& api, std::string_view path, std::string_view data,
                                 std::string_view content_type);

// An upload's whole answer, whatever its status (the vault's guarded upload
// reads the status itself), with extra headers; "Upload request failed: …"
// when none came.
core::Result<net::ClientResponse> sync_storage_upload_response(const SyncApi& api, std::string_view path,
                                                               std::string_view data, std::string_view content_type,
                                                               const net::HeaderList& extra_headers);

// A conditional upload: the write names the cloud copy it replaces by its
// hex SHA-256 (`expected_sha`; none: the writer saw no cloud file), sent as
// x-expected-sha. The backend refuses it (412, or 409 for the vault) when the
// cloud holds another copy; `stale` says so and nothing was written. On
// success `sha256` is the stored copy's hash, which the next write names.
// Errors as sync_storage_upload's.
struct ConditionalUpload {
  bool stale = false;
  std::string sha256;
};
inline constexpr const char* kExpectNoCloudFile = "none";
core::Result<ConditionalUpload> sync_storage_upload_if(const SyncApi& api, std::string_view path,
                                                       std::string_view data, std::string_view content_type,
                                                       const std::optional<std::string>& expected_sha);

// A download's outcome. `not_found` is set only for the download's own 404,
// never for another status whose text happens to mention 404.
struct DownloadResult {
  std::optional<std::string> bytes;
  std::string error;
  bool not_found = false;
  explicit operator bool() const { return bytes.has_value(); }
};
DownloadResult sync_storage_download(const SyncApi& api, std::string_view path);
// A download's whole answer, whatever its status, within `timeout` (the
// pass reads the metadata's status itself); the reason when none came.
core::Result<net::ClientResponse> sync_storage_download_response(const SyncApi& api, std::string_view path,
                                                                 std::chrono::milliseconds timeout);
// True only for a download that failed because the cloud has no such file.
bool is_not_found_error(const DownloadResult& result);

core::Result<std::vector<StorageObject>> sync_storage_list(const SyncApi& api, std::string_view prefix);
core::Status sync_storage_delete(const SyncApi& api, std::string_view path);

// One backup-snapshot action; the parsed answer of a 2xx reply whatever its
// shape. "Backup request failed: …", "Backup response parse failed: …",
// "Backup <action> failed (<status>[ <error_code>]): <error or 'unknown
// error'>".
core::Result<nlohmann::json> backup_api_call(std::string_view method, const SyncApi& api, std::string_view action);
core::Result<nlohmann::json> backup_snapshot_request(const SyncApi& api);

}  // namespace quillon::sync

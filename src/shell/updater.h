// The shell's self-update service: checks the update manifests, downloads the
// archive the newest one names and verifies its minisign signature with the
// configured public key. Installing replaces the running program, which this
// platform cannot do: install fails with kInstallUnsupported and nothing is
// replaced.
//
// A manifest is {version, notes?, pub_date?, platforms: {<target>: {url,
// signature}}}; `signature` is the minisign signature file in base64. The
// endpoints are tried in order: the first one that answers a valid manifest
// decides. An update found by check() is remembered under its `rid` until it
// is downloaded or the updater ends.
//
// Any thread; check() and download() block on the network, so callers run
// them off the event loop.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace quillon::shell {

inline constexpr const char* kUpdateTarget = "darwin-x86_64";
inline constexpr const char* kInstallUnsupported =
    "Installing updates is not supported on this system; nothing was replaced";
inline constexpr const char* kNoValidManifest = "Could not fetch a valid release JSON from the remote";
// Progress messages report the downloaded bytes in pieces of this size.
inline constexpr size_t kProgressChunk = 64 * 1024;

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string public_key;  // minisign, as minisign_public_key_parse reads it
  std::string current_version;
};

struct UpdateMetadata {
  uint64_t rid = 0;
  std::string current_version, version, date, body;
  std::string download_url, signature;
  nlohmann::json raw;  // the manifest as fetched
};

// The page's view of an update: {rid, currentVersion, version, date, body, rawJson}.
nlohmann::json update_metadata_json(const UpdateMetadata& m);

struct FetchedBody {
  int status = 0;
  std::string body;
};
using UpdateFetch = std::function<core::Result<FetchedBody>(const std::string& url)>;

// "Started" {contentLength}, "Progress" {chunkLength}, "Finished" {}.
using UpdateProgress = std::function<void(const std::string& event, const nlohmann::json& data)>;

class Updater {
 public:
  // `config` is read at each check (the public key may come from a file).
  Updater(std::function<UpdaterConfig()> config, UpdateFetch fetch);

  // The newer update, none when the newest manifest is not newer, or an error.
  core::Result<std::optional<UpdateMetadata>> check();
  // Downloads the archive of a checked update and verifies its signature;
  // answers its size. A signature that does not verify is refused with
  // "The update's signature is not valid: " and the reason; nothing is kept.
  core::Result<size_t> download(uint64_t rid, const UpdateProgress& progress);
  // Always kInstallUnsupported for a known update (nothing is replaced).
  core::Status install(uint64_t rid);

 private:
  core::Result<UpdateMetadata> read_manifest(const std::string& text, const UpdaterConfig& cfg);

  std::function<UpdaterConfig()> config_;
  UpdateFetch fetch_;
  std::mutex mu_;
  uint64_t next_rid_ = 1;
  std::map<uint64_t, UpdateMetadata> checked_;
  std::map<uint64_t, bool> downloaded_;
};

// Fetches with a direct client (no proxy: the proxy route is the separate
// update-check command), following redirects, within the client's time limit.
UpdateFetch update_fetch_direct();

}  // namespace quillon::shell

// The local file of a note image, brought down from cloud storage when this
// device does not have it yet.
//
// A fetch looks for "<id>.zimg", then "<id>.png", in the image folder. When
// neither exists it downloads the cloud object "notes-images/<id>" through
// the storage client its source gives (the signed-in account's), accepts it
// only when it is a sealed container (begins with "ZIMG"; a plain image is
// never stored from the cloud), and writes it atomically as "<id>.zimg".
//
// Two tables keep the downloads in order: a failed download blocks further
// downloads of the same id for 60 seconds (by core::clock()); concurrent
// fetches of one id make one download, the others wait for it and then look
// at the disk. Each table has its own lock, never held across a download.
//
// Thread-safe; the fetch blocks its thread for the download.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/clock.h"
#include "core/result.h"
#include "sync/sync_api.h"

namespace quillon::notes {

inline constexpr std::chrono::seconds kImageFetchRetryAfter{60};
inline constexpr std::string_view kImageCloudPrefix = "notes-images/";

// The storage client of the signed-in account, or the reason there is none
// ("not authenticated", "no session token", the client's own error).
using StorageClientSource = std::function<core::Result<sync::SyncApi>()>;

// The signed-in session's storage client.
core::Result<sync::SyncApi> signed_in_storage_client();

class ImageFetcher {
 public:
  explicit ImageFetcher(StorageClientSource source);

  // The path of the image's local file (sealed or legacy). Errors: "invalid
  // image id: <id>", "image not available (recent fetch failed)", "image
  // download failed" (a waiter whose download produced no file), "cloud blob
  // is not a sealed image container", and the failing step's own text.
  core::Result<std::filesystem::path> fetch(const std::string& id);

  // A completed sign-in: earlier failures no longer block fetches.
  void clear_failures();

 private:
  struct Waiter {
    std::mutex lock;
    std::condition_variable cv;
    bool done = false;
  };
  core::Result<std::filesystem::path> download(const std::string& id, const std::filesystem::path& sealed);

  StorageClientSource source_;
  std::mutex failures_lock_;
  std::map<std::string, core::SteadyTime> failures_;
  std::mutex in_flight_lock_;
  std::map<std::string, std::shared_ptr<Waiter>> in_flight_;
};

// The program's fetcher, whose source is the signed-in session.
ImageFetcher& image_fetcher();
core::Result<std::filesystem::path> notes_image_fetch(const std::string& id);

}  // namespace quillon::notes

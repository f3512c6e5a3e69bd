#include "notes/image_fetch.h"

#include "app/logger.h"
#include "auth/auth_session.h"
#include "core/env.h"
#include "notes/images.h"

namespace quillon::notes {

namespace fs = std::filesystem;

core::Result<sync::SyncApi> signed_in_storage_client() {
  auto user = auth::current_user_id();
  if (!user) return core::err("not authenticated");
  auto token = auth::session_token_current();
  if (!token) return core::err("no session token");
  return sync::sync_http_client(*user, *token);
}

ImageFetcher::ImageFetcher(StorageClientSource source) : source_(std::move(source)) {}

void ImageFetcher::clear_failures() {
  std::lock_guard lk(failures_lock_);
  failures_.clear();
}

core::Result<fs::path> ImageFetcher::fetch(const std::string& id) {
  if (!notes_image_id_valid(id)) return core::err("invalid image id: " + id);
  auto [sealed, legacy] = notes_image_paths(id);
  if (core::env().exists(sealed)) return sealed;
  if (core::env().exists(legacy)) return legacy;
  {
    std::lock_guard lk(failures_lock_);
    if (auto it = failures_.find(id); it != failures_.end()) {
      if (core::clock().now() - it->second < kImageFetchRetryAfter)
        return core::err("image not available (recent fetch failed)");
      failures_.erase(it);
    }
  }
  std::shared_ptr<Waiter> waiter;
  bool mine = false;
  {
    std::lock_guard lk(in_flight_lock_);
    auto& slot = in_flight_[id];
    if (!slot) {
      slot = std::make_shared<Waiter>();
      mine = true;
    }
    waiter = slot;
  }
  if (!mine) {
    std::unique_lock lk(waiter->lock);
    waiter->cv.wait(lk, [&] { return waiter->done; });
    if (core::env().exists(sealed)) return sealed;
    return core::err("image download failed");
  }
  auto got = download(id, sealed);
  {
    std::lock_guard lk(in_flight_lock_);
    in_flight_.erase(id);
  }
  {
    std::lock_guard lk(waiter->lock);
    waiter->done = true;
  }
  waiter->cv.notify_all();
  if (!got) {
    std::lock_guard lk(failures_lock_);
    failures_[id] = core::clock().now();
  }
  return got;
}

core::Result<fs::path> ImageFetcher::download(const std::string& id, const fs::path& sealed) {
  auto api = source_ ? source_() : core::Result<sync::SyncApi>(core::err("not authenticated"));
  if (!api) return core::err(api.error());
  auto blob = sync::sync_storage_download(*api, std::string(kImageCloudPrefix) + id);
  if (!blob) return core::err(blob.error);
  if (blob.bytes->size() < 4 || blob.bytes->compare(0, 4, "ZIMG") != 0)
    return core::err("cloud blob is not a sealed image container");
  if (auto st = core::env().write_file_atomic(sealed, *blob.bytes); !st) return core::err(st.error());
  app::session_log_line(app::LogLevel::Info, "notes/img-sync",
                        "downloaded image blob id=" + id + " bytes=" + std::to_string(blob.bytes->size()));
  return sealed;
}

ImageFetcher& image_fetcher() {
  static ImageFetcher* fetcher = new ImageFetcher(signed_in_storage_client);
  return *fetcher;
}

core::Result<fs::path> notes_image_fetch(const std::string& id) { return image_fetcher().fetch(id); }

}  // namespace quillon::notes

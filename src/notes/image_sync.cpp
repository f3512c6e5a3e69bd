#include "notes/image_sync.h"

#include <set>

#include <fmt/format.h>

#include "app/logger.h"
#include "core/rfc3339.h"
#include "core/clock.h"
#include "core/env.h"
#include "notes/images.h"
#include "notes/notes_store.h"
#include "sync/utc_stamp.h"
#include "zcrypt/key_slot.h"

namespace quillon::notes {

namespace {

constexpr std::string_view kTarget = "notes/img-sync";
constexpr std::string_view kRejectionCodes[] = {"IMAGE_TOO_LARGE", "INVALID_IMAGE_PATH"};

void warn(const std::string& line) { app::session_log_line(app::LogLevel::Warn, kTarget, line); }

// Every image id the notes list, first appearance first.
std::vector<std::string> referenced_ids() {
  std::vector<std::string> ids;
  std::set<std::string> seen;
  auto snap = notes_store().snapshot();
  for (const auto& n : snap->notes)
    for (const auto& a : n.images)
      if (seen.insert(a.id).second) ids.push_back(a.id);
  return ids;
}

bool begins_sealed(std::string_view bytes) { return bytes.starts_with("ZIMG"); }

}  // namespace

ImageSyncWorker::ImageSyncWorker(ImageSidecarStore& sidecar, StorageClientSource storage)
    : sidecar_(sidecar), storage_(std::move(storage)) {}

ImageSyncWorker::~ImageSyncWorker() { threads_.wait_idle(); }

void ImageSyncWorker::start() {
  started_ = true;
  kick("startup");
}

void ImageSyncWorker::kick(const std::string& reason) {
  if (!started_) return;
  bool expected = false;
  if (!running_.compare_exchange_strong(expected, true)) {
    rerun_requested_ = true;
    return;
  }
  if (auto st = threads_.spawn([this, reason] { worker(reason); }); !st) {
    running_ = false;
    warn("worker failed to start: " + st.error());
  }
}

void ImageSyncWorker::after_sync() {
  sweep_requested_ = true;
  kick("post-sync");
}

void ImageSyncWorker::worker(std::string reason) {
  do {
    run_pass(reason);
  } while (rerun_requested_.exchange(false));
  running_ = false;
  // A kick that came after the last pass was read but before running fell.
  if (rerun_requested_.exchange(false)) kick("coalesced");
}

void ImageSyncWorker::save_sidecar(ImageSidecarStore::Writer w) {
  if (auto st = sidecar_.save(std::move(w)); !st) warn("sidecar save failed: " + st.error());
}

ImageSyncCounts ImageSyncWorker::run_pass(const std::string& reason) {
  ImageSyncCounts c;
  const bool key_held = zcrypt::zcrypt_key_present();
  const auto ids = referenced_ids();
  c.assets = ids.size();
  bool dirty = false;
  std::optional<sync::SyncApi> api;
  for (const auto& id : ids) {
    if (!notes_image_id_valid(id)) continue;
    auto [sealed, legacy] = notes_image_paths(id);
    if (!core::env().exists(sealed) && core::env().exists(legacy) && key_held) {
      auto plain = core::env().read_file(legacy);
      if (!plain) {
        warn("legacy read failed id=" + id + ": " + plain.error());
        continue;
      }
      std::string blob;
      if (begins_sealed(*plain)) {
        blob = std::move(*plain);
      } else {
        auto s = zimg_seal(crypto::as_bytes(*plain));
        if (!s) {
          warn("seal failed id=" + id + ": " + s.error());
          continue;
        }
        blob.assign(s->begin(), s->end());
      }
      if (auto st = core::env().write_file_atomic(sealed, blob); !st) {
        warn("seal-migrate write failed id=" + id + ": " + st.error());
        continue;
      }
      (void)core::env().remove_file(legacy);
      ++c.migrated;
    }
    if (!core::env().exists(sealed)) continue;
    {
      auto snap = sidecar_.snapshot();
      if (snap->uploaded.contains(id) || snap->permanent_errors.contains(id)) continue;
    }
    auto blob = core::env().read_file(sealed);
    if (!blob) {
      warn("blob read failed id=" + id + ": " + blob.error());
      continue;
    }
    if (!api) {
      auto made = storage_ ? storage_() : core::Result<sync::SyncApi>(core::err("not authenticated"));
      if (!made) {
        warn("no storage client: " + made.error());
        break;
      }
      api = std::move(*made);
    }
    auto up = sync::sync_storage_upload(*api, std::string(kImageCloudPrefix) + id, *blob, kImageContentType);
    if (up) {
      auto w = sidecar_.write();
      w->permanent_errors.erase(id);
      w->uploaded[id] = UploadedInfo{sync::utc_stamp_now(), blob->size()};
      w.release();
      dirty = true;
      ++c.uploaded;
      continue;
    }
    std::string_view code;
    for (auto candidate : kRejectionCodes)
      if (up.error().find(candidate) != std::string::npos) {
        code = candidate;
        break;
      }
    if (!code.empty()) {
      warn("upload permanently rejected id=" + id + " code=" + std::string(code));
      auto w = sidecar_.write();
      w->permanent_errors[id] = std::string(code);
      w.release();
      dirty = true;
      ++c.permanent;
    } else {
      if (c.transient == 0) warn("upload failed id=" + id + ": " + up.error());
      ++c.transient;
    }
  }
  if (dirty) save_sidecar(sidecar_.write());
  if (c.migrated || c.uploaded || c.transient || c.permanent)
    app::session_log_line(app::LogLevel::Info, kTarget,
                          fmt::format("reconcile ({}): assets={} migrated={} uploaded={} transient_fail={} "
                                      "permanent_fail={}",
                                      reason, c.assets, c.migrated, c.uploaded, c.transient, c.permanent));
  if (c.assets > 0 && sweep_requested_) sweep(ids);
  return c;
}

void ImageSyncWorker::sweep(const std::vector<std::string>& referenced) {
  const auto since_epoch = std::chrono::duration_cast<std::chrono::seconds>(core::clock().utc_now().time_since_epoch());
  const uint64_t now = since_epoch.count() > 0 ? static_cast<uint64_t>(since_epoch.count()) : 0;
  {
    auto w = sidecar_.write();
    const uint64_t last = w->last_gc_epoch_s;
    // Not due yet: the request stays for a later pass.
    if ((now > last ? now - last : 0) < kImageSweepEverySecs) return;
    w->last_gc_epoch_s = now;
    sweep_requested_ = false;
    save_sidecar(std::move(w));
  }
  auto api = storage_ ? storage_() : core::Result<sync::SyncApi>(core::err("not authenticated"));
  if (!api) return;
  auto listed = sync::sync_storage_list(*api, "notes-images");
  if (!listed) {
    warn("gc list failed: " + listed.error());
    return;
  }
  const std::set<std::string> keep(referenced.begin(), referenced.end());
  const auto utc_now = core::clock().utc_now();
  int kept = 0, young = 0, deleted = 0;
  bool dirty = false;
  for (const auto& obj : *listed) {
    if (keep.contains(obj.name)) {
      ++kept;
      continue;
    }
    auto created = obj.created_at ? core::parse_rfc3339(*obj.created_at) : std::nullopt;
    if (!created) continue;
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(utc_now - *created).count();
    if (age < kImageSweepMinAgeSecs) {
      ++young;
      continue;
    }
    if (deleted >= kImageSweepDeleteCap) {
      warn(fmt::format("gc delete cap ({}) reached; remainder next sweep", kImageSweepDeleteCap));
      break;
    }
    if (auto st = sync::sync_storage_delete(*api, std::string(kImageCloudPrefix) + obj.name); !st) {
      warn("gc delete failed id=" + obj.name + ": " + st.error());
      continue;
    }
    ++deleted;
    auto w = sidecar_.write();
    w->uploaded.erase(obj.name);
    w->permanent_errors.erase(obj.name);
    w.release();
    dirty = true;
  }
  if (dirty) save_sidecar(sidecar_.write());
  app::session_log_line(app::LogLevel::Info, kTarget,
                        fmt::format("gc sweep: cloud={} kept={} young={} deleted={}", listed->size(), kept, young,
                                    deleted));
}

ImageSyncWorker& image_sync() {
  static auto* worker = new ImageSyncWorker(notes_images_sidecar(), signed_in_storage_client);
  return *worker;
}

void notes_images_sync_kick(const std::string& reason) { image_sync().kick(reason); }

}  // namespace quillon::notes

// The note-image sync: a background worker that, pass by pass, seals the
// plain image files earlier versions left behind, uploads every sealed image
// the sidecar (image_sidecar.h) does not list yet to the cloud object
// "notes-images/<id>", and, at most once a day and only after a sync pass,
// deletes the cloud objects no note names any more that are 30 days old or
// older (50 at most per sweep). It never downloads (image_fetch.h does).
//
// Kicks: start-up ("startup"), a saved image ("image-saved"), the notes key's
// arrival ("nk-ready"), the end of a sync pass ("post-sync", which first
// asks for a sweep). A kick while a pass runs costs one more pass, however
// many kicks arrive. The worker is a thread of its own ThreadGroup, which
// shutdown waits for; every failure is a WARN line (target "notes/img-sync")
// and never reaches the user.
//
// Any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/thread_group.h"
#include "notes/image_fetch.h"
#include "notes/image_sidecar.h"

namespace quillon::notes {

inline constexpr uint64_t kImageSweepEverySecs = 86'400;
inline constexpr int64_t kImageSweepMinAgeSecs = 2'592'000;
inline constexpr int kImageSweepDeleteCap = 50;
inline constexpr std::string_view kImageContentType = "application/octet-stream";

struct ImageSyncCounts {
  size_t assets = 0;
  uint32_t migrated = 0, uploaded = 0, transient = 0, permanent = 0;
};

class ImageSyncWorker {
 public:
  ImageSyncWorker(ImageSidecarStore& sidecar, StorageClientSource storage);
  ~ImageSyncWorker();  // waits for a running pass
  ImageSyncWorker(const ImageSyncWorker&) = delete;
  ImageSyncWorker& operator=(const ImageSyncWorker&) = delete;

  // Start-up: from now on kicks run passes; runs the first ("startup").
  // Kicks before it do nothing (start-up's pass covers them).
  void start();
  // Starts a worker thread, or asks the running one for one more pass.
  void kick(const std::string& reason);
  // The end of a sync pass: asks for a sweep, then kicks ("post-sync").
  void after_sync();
  // A completed sign-in: a sweep needs a sync pass of this session first.
  void signed_in() { sweep_requested_ = false; }
  // Whether a sync pass asked for a sweep that has not started yet.
  bool sweep_requested() const { return sweep_requested_; }

  // One pass on the calling thread (the worker's body runs these).
  ImageSyncCounts run_pass(const std::string& reason);

  core::ThreadGroup& threads() { return threads_; }

 private:
  void worker(std::string reason);
  void sweep(const std::vector<std::string>& referenced);
  void save_sidecar(ImageSidecarStore::Writer w);

  ImageSidecarStore& sidecar_;
  StorageClientSource storage_;
  std::atomic<bool> started_{false};
  std::atomic<bool> running_{false};
  std::atomic<bool> rerun_requested_{false};
  std::atomic<bool> sweep_requested_{false};
  core::ThreadGroup threads_{"notes-img-sync"};
};

// The program's worker: the per-user sidecar and the signed-in session.
ImageSyncWorker& image_sync();
void notes_images_sync_kick(const std::string& reason);

}  // namespace quillon::notes

// The image sync's record of its work, notes_images_sync.json in the data
// folder (per user): which sealed images reached cloud storage, which the
// cloud refused for good, and when unreferenced cloud images were last swept.
//
//   {
//     "uploaded": {"<image id>": {"at": "<RFC 3339>", "bytes": <n>}, ...},
//     "permanent_errors": {"<image id>": "<rejection code>", ...},
//     "last_gc_epoch_s": <seconds since the Unix epoch>
//   }
//
// Pretty-printed, two-space indentation, keys in this order. Missing keys
// read as empty (0); unknown keys are skipped; either record may also be the
// array of its values in that order. A repeated key, a wrong type or a
// missing "at"/"bytes" makes the file unreadable: the store sets it aside
// and starts empty, so every sealed image is uploaded again.
//
// Any thread (the store locks).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "app/json_file_store.h"
#include "core/result.h"

namespace quillon::notes {

inline constexpr std::string_view kImageSidecarFile = "notes_images_sync.json";

struct UploadedInfo {
  std::string at;
  uint64_t bytes = 0;
};

struct ImageSidecar {
  std::map<std::string, UploadedInfo> uploaded;
  std::map<std::string, std::string> permanent_errors;
  uint64_t last_gc_epoch_s = 0;
};

core::Result<ImageSidecar> image_sidecar_parse(std::string_view text);
std::string image_sidecar_text(const ImageSidecar& s);

using ImageSidecarStore = app::JsonFileStore<ImageSidecar>;
ImageSidecarStore& notes_images_sidecar();
// Sign-out, a user switch and a completed sign-in: the next use reads the
// file of the account then signed in.
void notes_images_sidecar_reset();

}  // namespace quillon::notes

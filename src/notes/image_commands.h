// The note editor's image commands: store a pasted image with a note, read
// one back, remove one, drop the images the note's text no longer names,
// and bring a note's missing images down ahead of display.
//
// A note's text names an image by "[[img:<id>]]". New images are sealed
// under the notes key ("<id>.zimg"); while that key is not held they are
// written plain ("<id>.png") and the image sync seals them later. The store
// commands hold the store's lock from their first read to their save; the
// files of a removed image go only after a successful save, so a failed
// command never removes an image a note still lists. Any thread.
#pragma once

#include <cstdint>
#include <string>

#include "core/json_text.h"
#include "core/result.h"
#include "crypto/bytes.h"

namespace quillon::notes {

inline constexpr size_t kImageMaxBase64Chars = 13'981'020;
inline constexpr size_t kImageMaxBytes = 10'485'760;
inline constexpr int kImageLimitMb = 10;

// Answers the new ImageAsset. Errors: "Image is too large — the limit is
// 10MB", "Invalid image payload: <e>", "Image is too large (<n.n>MB) — the
// limit is 10MB", "Pasted data does not look like an image
// (PNG/JPEG/GIF/WebP/BMP)", "Parent note not found: <id>", the write's
// error, "Save error: <e>".
core::Result<core::JsonText> notes_img_save(const std::string& note_id, const std::string& png_b64);
// The image's bytes in standard Base64; zimg_open's errors. A damaged file
// (empty, or neither a container nor an image) is logged at ERROR too.
core::Result<std::string> notes_img_read(const std::string& image_id);
// "Parent note not found: <id>", "Image not found on note: <id>", "Save
// error: <e>".
core::Status notes_img_delete(const std::string& note_id, const std::string& image_id);
// The number of images removed; 0 while the note or one of its sub-notes is
// locked or sealed. "Parent note not found: <id>", "Save error: <e>".
core::Result<uint32_t> notes_img_gc(const std::string& note_id);
// Starts the prefetch on a thread of its own and answers at once.
void notes_img_prefetch(const std::string& note_id);
// The prefetch itself: fetches every image of the note (of its parent for a
// sub-note) that has no file here; returns how many it fetched.
uint32_t notes_images_prefetch(const std::string& note_id);

}  // namespace quillon::notes

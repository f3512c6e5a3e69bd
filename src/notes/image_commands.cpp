#include "notes/image_commands.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "app/logger.h"
#include "core/env.h"
#include "core/json_writer.h"
#include "core/thread.h"
#include "crypto/base64.h"
#include "crypto/uuid.h"
#include "notes/image_fetch.h"
#include "notes/image_sync.h"
#include "notes/images.h"
#include "notes/note_records.h"
#include "notes/note_sealing.h"
#include "notes/store_change.h"

namespace quillon::notes {

namespace {

Note* find_note(NotesData& d, const std::string& id) {
  for (auto& n : d.notes)
    if (n.id == id) return &n;
  return nullptr;
}

std::string asset_json(const ImageAsset& a) {
  std::string text;
  core::JsonWriter out(text, false);
  image_asset_write_json(out, a);
  return text;
}

}  // namespace

core::Result<core::JsonText> notes_img_save(const std::string& note_id, const std::string& png_b64) {
  if (png_b64.size() > kImageMaxBase64Chars)
    return core::err(fmt::format("Image is too large — the limit is {}MB", kImageLimitMb));
  auto bytes = crypto::base64_decode(png_b64);
  if (!bytes) return core::err("Invalid image payload: " + bytes.error());
  if (bytes->size() > kImageMaxBytes)
    return core::err(fmt::format("Image is too large ({:.1f}MB) — the limit is {}MB",
                                 static_cast<double>(bytes->size()) / 1048576.0, kImageLimitMb));
  if (!image_bytes_recognised(*bytes))
    return core::err("Pasted data does not look like an image (PNG/JPEG/GIF/WebP/BMP)");

  ImageAsset asset;
  {
    StoreChange c;
    Note* note = find_note(c.data(), note_id);
    if (!note) return core::err("Parent note not found: " + note_id);
    asset.id = crypto::new_uuid_v4();
    auto [sealed_path, legacy_path] = notes_image_paths(asset.id);
    core::Status written;
    if (auto sealed = zimg_seal(*bytes)) {
      asset.filename = asset.id + ".zimg";
      written = notes_images_atomic_write(sealed_path, *sealed);
    } else {
      asset.filename = asset.id + ".png";
      written = notes_images_atomic_write(legacy_path, *bytes);
    }
    if (!written) return core::err(written.error());
    asset.createdAt = c.now();
    note->images.push_back(asset);
    note->updatedAt = c.now();
    if (auto st = c.save(); !st) return core::err(st.error());
  }
  notes_images_sync_kick("image-saved");
  return core::JsonText{asset_json(asset)};
}

core::Result<std::string> notes_img_read(const std::string& image_id) {
  auto bytes = zimg_open(image_id);
  if (!bytes) {
    if (bytes.error().starts_with(kDamagedImagePrefix))
      app::session_log_line(app::LogLevel::Error, "notes/img", "image " + image_id + ": " + bytes.error());
    return core::err(bytes.error());
  }
  return crypto::base64_encode(*bytes);
}

core::Status notes_img_delete(const std::string& note_id, const std::string& image_id) {
  StoreChange c;
  Note* note = find_note(c.data(), note_id);
  if (!note) return core::err("Parent note not found: " + note_id);
  const size_t before = note->images.size();
  std::erase_if(note->images, [&](const ImageAsset& a) { return a.id == image_id; });
  if (note->images.size() == before) return core::err("Image not found on note: " + image_id);
  note->updatedAt = c.now();
  if (auto st = c.save(); !st) return st;
  notes_image_remove_files(image_id);
  return {};
}

core::Result<uint32_t> notes_img_gc(const std::string& note_id) {
  StoreChange c;
  Note* note = find_note(c.data(), note_id);
  if (!note) return core::err("Parent note not found: " + note_id);
  std::string text;
  for (const auto& n : c.data().notes) {
    if (n.id != note_id && n.parentNoteId != note_id) continue;
    // A text that cannot be read now may name any image: keep them all.
    if (n.locked || note_sealed_at_rest(n)) return 0u;
    text += n.content;
    text += '\n';
    for (const auto& f : n.figures) {
      text += f.bodyMd;
      text += '\n';
    }
  }
  std::vector<ImageAsset> kept;
  std::vector<std::string> removed;
  for (const auto& a : note->images) {
    if (text.find("[[img:" + a.id) != std::string::npos) kept.push_back(a);
    else removed.push_back(a.id);
  }
  if (removed.empty()) return 0u;
  note->images = std::move(kept);
  note->updatedAt = c.now();
  if (auto st = c.save(); !st) return core::err(st.error());
  for (const auto& id : removed) notes_image_remove_files(id);
  return static_cast<uint32_t>(removed.size());
}

uint32_t notes_images_prefetch(const std::string& note_id) {
  std::vector<std::string> ids;
  {
    auto snap = notes_store().snapshot();
    const Note* note = nullptr;
    for (const auto& n : snap->notes)
      if (n.id == note_id) note = &n;
    if (note && note->parentNoteId) {
      const std::string parent = *note->parentNoteId;
      note = nullptr;
      for (const auto& n : snap->notes)
        if (n.id == parent) note = &n;
    }
    if (!note) return 0;
    for (const auto& a : note->images) ids.push_back(a.id);
  }
  uint32_t fetched = 0;
  for (const auto& id : ids) {
    if (!notes_image_id_valid(id)) continue;
    auto [sealed, legacy] = notes_image_paths(id);
    if (core::env().exists(sealed) || core::env().exists(legacy)) continue;
    if (notes_image_fetch(id)) ++fetched;
  }
  if (fetched > 0)
    app::session_log_line(app::LogLevel::Info, "notes/img-sync",
                          fmt::format("prefetch: fetched {} of {} image(s)", fetched, ids.size()));
  return fetched;
}

void notes_img_prefetch(const std::string& note_id) {
  if (auto st = core::spawn_detached("notes-prefetch", [note_id] { notes_images_prefetch(note_id); }); !st)
    app::session_log_line(app::LogLevel::Error, "notes/img-sync", "prefetch thread failed to start: " + st.error());
}

}  // namespace quillon::notes

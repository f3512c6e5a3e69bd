// The folders of media storage and the two measurements the settings page
// shows of them.
//
// A media folder (the `mediaStoragePath` setting) holds the library's PDF
// files in "references" and the note images in "notes-images". Without one,
// the PDF files lie in the `referencesStoragePath` folder (an older layout
// that moved only them) or in "papers" in the data folder, and the note
// images in "notes_assets" in the data folder (notes::notes_images_dir).
// Each setting counts only when it is not blank; its value is used without
// surrounding white space.
//
// Runs through the environment; any thread.
#pragma once

#include <cstdint>
#include <filesystem>

#include "core/result.h"

namespace quillon::media_storage {

inline constexpr const char* kReferencesSubdir = "references";
inline constexpr const char* kNotesImagesSubdir = "notes-images";
inline constexpr const char* kProbePrefix = ".zorva-write-test-";

struct MediaDirUsage {
  uint32_t count = 0;
  uint64_t size_bytes = 0;
};

// The regular files directly inside `dir` (subfolders and their contents
// are not counted) and their total size. A file whose size cannot be read
// counts without adding to the size; a folder that cannot be listed gives
// 0 and 0.
MediaDirUsage media_dir_usage(const std::filesystem::path& dir);

// Writes and removes ".zorva-write-test-<random UUID>" in `dir`. Errors:
// "Create probe: <reason>", "Write probe: <reason>". The probe file is
// removed whatever happened after it was created.
core::Status media_write_probe(const std::filesystem::path& dir);

// "papers" in the data folder, created with its parents (a failure is
// ignored).
std::filesystem::path media_default_papers_dir();

// Paths compared after lexical normalisation (a trailing separator, "." and
// ".." steps do not make two paths differ).
bool media_same_path(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace quillon::media_storage

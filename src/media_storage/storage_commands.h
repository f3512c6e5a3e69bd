// The commands with which the settings page shows where media lives, tests
// a candidate media folder and returns to the default layout. The command
// table applies the sign-in gate first. Run on the thread that delivers the
// call; each walks the folders it measures, so its time grows with the
// number of files directly in them.
//
// MediaStorageInfo (media_get_storage_info), keys in this order:
//   rootPath      the media folder when set, else `defaultRoot`
//   isCustom      a media folder is set
//   defaultRoot   the data folder (the folder that holds "papers")
//   references    MediaSubdirInfo of the PDF files' folder as it is now
//   notesImages   MediaSubdirInfo of the note images' folder as it is now
//   writable      the media folder passes the write probe; true without one
//   legacyLayout  no media folder, and `referencesStoragePath` is set
// MediaSubdirInfo: path (text, invalid UTF-8 replaced), count (u32),
//   sizeBytes (u64), reachable (the folder exists); see media_dir_usage.
// MediaPathTest (media_test_storage_path), keys in this order: writable,
//   error (left out when none), existingReferences, existingNotesImages
//   (files directly in the candidate's "references" and "notes-images"),
//   existingSizeBytes (both folders together).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace quillon::media_storage {

struct MediaSubdirInfo {
  std::string path;
  uint32_t count = 0;
  uint64_t sizeBytes = 0;
  bool reachable = false;
};

struct MediaStorageInfo {
  std::string rootPath;
  bool isCustom = false;
  std::string defaultRoot;
  MediaSubdirInfo references;
  MediaSubdirInfo notesImages;
  bool writable = true;
  bool legacyLayout = false;
};

struct MediaPathTest {
  bool writable = false;
  std::optional<std::string> error;
  uint32_t existingReferences = 0;
  uint32_t existingNotesImages = 0;
  uint64_t existingSizeBytes = 0;
};

nlohmann::ordered_json media_storage_info_value(const MediaStorageInfo& info);
nlohmann::ordered_json media_path_test_value(const MediaPathTest& test);

// Errors: the settings' read error.
core::Result<MediaStorageInfo> media_get_storage_info();
// Never fails: a blank path ("Path is empty"), a folder that cannot be
// created ("Cannot create folder: <reason>") or written (the probe's error)
// is reported in `error` with `writable` false and zeros.
MediaPathTest media_test_storage_path(const std::string& path);
// Unsets `mediaStoragePath` and `referencesStoragePath` and commits the
// settings; moves and deletes no file. Errors: the settings' read or commit
// error.
core::Status media_clear_storage_path();

// The bodies of media_get_storage_info and media_test_storage_path
// (media_clear_storage_path is the function above).
core::Result<nlohmann::ordered_json> cmd_media_get_storage_info();
nlohmann::ordered_json cmd_media_test_storage_path(const std::string& path);

}  // namespace quillon::media_storage

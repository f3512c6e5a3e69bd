// Where the references library keeps its files.
//
// references.db lives directly in the data folder, so moving the storage
// folder never moves the database. The storage folder holds the stored PDFs
// (named by their SHA-256 digest and ".pdf") and the folder "thumbnails"; it
// comes from the settings, in this order: "references" inside
// `mediaStoragePath`, else `referencesStoragePath` itself (each trimmed and
// counted only when not blank), else "papers" in the data folder. It is
// computed afresh at each use.
//
// A digest names a file only when it is exactly 64 lower-case hex digits, and
// every path derived from one is checked to stay inside the storage folder,
// so a digest from a synced document or a row can never reach another file.
//
// Any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillon::references {

// A storage path setting's value without surrounding white space; none when
// the setting is absent or blank.
std::optional<std::string> storage_path_setting(const std::optional<std::string>& value);

// The data folder is created first (a failure is ignored).
std::filesystem::path references_db_path();
// "papers" in the data folder: the storage folder while no setting names
// another. Creates nothing.
std::filesystem::path references_default_dir();
// Created with its parents at each call; a failure to create it is ignored.
std::filesystem::path references_storage_dir();
// The storage folder when a setting names it (none for "papers"), and
// whether it is the older layout's folder of the user's own choosing, where
// only the library's entries are its own. Creates nothing.
struct NamedStorageDir {
  std::filesystem::path dir;
  bool chosen_folder = false;
};
std::optional<NamedStorageDir> references_named_storage_dir();
// Whether a name in the storage folder is one the library writes: a stored
// PDF ("<digest>.pdf", or "<digest>-<n>.pdf" beside a taken name) or the
// thumbnails' folder.
bool references_storage_entry_is_library(std::string_view name);

bool is_sha256_hex(std::string_view digest);

// <storage folder>/<digest>.pdf; none for a digest that may not name a file.
std::optional<std::filesystem::path> references_pdf_path(std::string_view digest);
// The same in a storage folder the caller computed (references_storage_dir).
std::optional<std::filesystem::path> references_pdf_path_in(const std::filesystem::path& dir, std::string_view digest);
// <storage folder>/thumbnails/<digest>.jpg; none likewise. Creates nothing.
std::optional<std::filesystem::path> references_thumbnail_path(std::string_view digest);

// The digest a stored PDF path names: its file name is "<digest>.pdf" and it
// stands directly in the current storage folder. None for any other path.
std::optional<std::string> stored_pdf_digest(const std::filesystem::path& file);

}  // namespace quillon::references

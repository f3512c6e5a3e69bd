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

bool is_sha256_hex(std::string_view digest);

// <storage folder>/<digest>.pdf; none for a digest that may not name a file.
std::optional<std::filesystem::path> references_pdf_path(std::string_view digest);
// <storage folder>/thumbnails/<digest>.jpg; none likewise. Creates nothing.
std::optional<std::filesystem::path> references_thumbnail_path(std::string_view digest);

// The digest a stored PDF path names: its file name is "<digest>.pdf" and it
// stands directly in the current storage folder. None for any other path.
std::optional<std::string> stored_pdf_digest(const std::filesystem::path& file);

}  // namespace quillon::references

// The file operations of the references library outside SQLite itself: the
// storage folder's creation and the removal of stored PDFs and thumbnails.
// They are kept in one place so that they all go through the program's file
// environment. Any thread.
#pragma once

#include <filesystem>

#include "core/result.h"

namespace quillon::references {

// Creates the folder with its missing parents.
core::Status storage_create_dir(const std::filesystem::path& dir);
// Removes a file when it exists; a missing file is success.
core::Status storage_remove_file(const std::filesystem::path& file);
bool storage_file_exists(const std::filesystem::path& file);
// Creates an empty file readable by its owner only (0600) when none exists;
// an existing file is left as it is.
core::Status storage_create_private_file(const std::filesystem::path& file);

}  // namespace quillon::references

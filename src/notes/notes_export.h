// Export of all notes as Markdown: a new folder "Zorva Notes Export
// <local %Y-%m-%d>" in the chosen folder (" (2)", " (3)" ... when that name
// exists), one directory per note folder nested as the folders nest, one
// "<title>.md" per normal note with its references, figures and flashcards,
// and the images its text marks ("[[img:<id>]]", optionally "|inline" or
// "|link") written once into "_images" at the top and linked relatively.
// Names are made safe for the file system and unique per directory without
// regard to case; folders go in (sortOrder, name) order and notes in
// (sortOrder, title) order, which decides who gets a numbered name.
//
// Locked notes and folders are exported only while the vault is unlocked
// (what the lists show). The store is read in two short snapshots; the files
// are written without its lock. Any thread.
#pragma once

#include <cstdint>
#include <string>

#include "core/json_text.h"
#include "core/result.h"

namespace quillon::notes {

struct NotesExportResult {
  std::string path;
  uint32_t notes = 0;
  uint32_t folders = 0;
  uint32_t images = 0;
  uint32_t missingImages = 0;
};

// Errors: "create export folder: <e>", "create folder: <e>", "write note: <e>".
core::Result<NotesExportResult> notes_export_all(const std::string& dest_dir);
core::Result<core::JsonText> cmd_notes_export_all(const std::string& dest_dir);

}  // namespace quillon::notes

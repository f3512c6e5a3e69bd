// The move of every media file into a new media folder: the library's PDF
// files into its "references", the note images into its "notes-images",
// then the setting `mediaStoragePath` pointed at it.
//
// Files are copied, never moved in place. A copy goes to a temporary name
// beside its destination, is checked against the source's SHA-256, synced
// and renamed into place, so a crash never leaves a partial file under a
// real name. With `deleteOriginals` a source is removed only after its copy
// is complete, and a paper's only after references.db points at the copy.
// A file of the same name already in the target is taken as the copy only
// when its SHA-256 matches; otherwise a paper's copy gets a name of its own
// ("<name>-2.pdf", ...) and an image (whose name is its id) stays where it
// is, reported in "errors". Nothing in the target is ever replaced.
//
// Progress goes to every window as "media-migrate-progress":
//   {stage "error", message}                    the papers could not be listed
//   {stage "start", current 0, total, pdfTotal, notesTotal}
//   {stage "copying", category "pdf", current, total, fileName, paperId}
//   {stage "copying", category "notes-image", current, total, fileName}
//   {stage "file_error", category "pdf", current, total, fileName, message}
//   {stage "done", current = total, total, movedPdf, movedNotes, skipped,
//    errors [texts], targetRoot}
// "total" counts the papers (those without a file too) and the image files;
// "current" is the 1-based position in that order, papers first. A paper
// whose file cannot be copied, or is gone with no matching copy in the
// target, is a "file_error" and the run goes on. The setting changes to the
// target even when some files failed (those keep their old place).
//
// One migration runs at a time. The worker takes the database lock only for
// each single update and no lock of the notes.
//
// The migration is the signed-in account's (media_storage/account_service.h):
// when the account ends, the run stops before its next file, sends no
// "done" and leaves the setting as it was; what it copied stays in the
// target.
#pragma once

#include <filesystem>
#include <string>

#include "core/result.h"

namespace quillon::media_storage {

inline constexpr const char* kMigrateProgressEvent = "media-migrate-progress";

struct MigrationPlan {
  std::filesystem::path target_root;
  std::filesystem::path target_references;
  std::filesystem::path target_notes_images;
  std::filesystem::path source_notes_images;
  bool delete_originals = false;
};

// The worker's body (runs on the caller's thread).
void media_migrate_storage_worker(const MigrationPlan& plan);

// media_migrate_storage: prepares the target and starts the worker on a
// thread of its own. Errors, before any thread starts: "Media migration
// already running", "Target path is empty", "Create target: <reason>",
// "Target not writable: <probe error>", "Create references subdir:
// <reason>", "Create notes-images subdir: <reason>", "Could not start the
// media migration: <reason>".
core::Status cmd_media_migrate_storage(const std::string& target_path, bool delete_originals);

// True while a migration runs.
bool media_migration_running();
// Asks a running migration to stop and waits for it (the file being copied
// is finished first).
void media_migration_stop();

}  // namespace quillon::media_storage

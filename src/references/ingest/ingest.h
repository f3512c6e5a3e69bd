// Ingest of PDF files: the user hands the library files and folders; the
// PDF files among them (collect_files.h) go to one worker thread, which runs
// each through the pipeline of references_ingest_file and reports every
// stage with "references-ingest-progress" (ingest_progress.h):
//
//   hashing     SHA-256 of the file; a file the library holds already ends
//               with "duplicate" and changes nothing
//   copying     into the storage folder as <digest>.pdf (stored_copy.h)
//   extracting  document information and text (references/extract)
//   crossref    completed by the DOI found in the text, else by its title
//               (only when a lookup is made; never for a slide deck)
//   done        the paper written in one transaction, then its thumbnail
//
// One process-wide ingest lock runs the pipelines of all workers one file
// at a time; it is held for a whole pipeline and released however the
// pipeline ends, so a fault inside one file ("panic") never stops the next.
// A failure leaves no row behind; the stored copy stays and a retry of the
// same file reuses it. The worker pauses 200 ms after each file (on
// core::clock()). The account's end stops the workers before their next
// file (references_ingest_stop).
//
// Log lines: target "references/ingest". The database lock is taken after
// the ingest lock and never held across Crossref.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"

namespace quillon::references {

// The pause after each file that went through the pipeline.
inline constexpr std::chrono::milliseconds kIngestPauseAfterFile{200};
// Trimmed plain text shorter than this marks a paper for text recognition.
inline constexpr size_t kOcrNeededBelowBytes = 500;

// Collects the PDF files at `paths` (at most 100) and starts a worker thread
// on them; answers their number (0 too, the worker then ends at once).
// Errors: "Not authenticated" without a verified sign-in; "Could not start
// the ingest worker: <reason>" when the thread cannot start.
core::Result<uint32_t> references_ingest_start(const std::vector<std::string>& paths);

// The worker's body: every file in order through the pipeline. A file gone
// by its turn gets one "missing_source" event; a pipeline that fails is
// logged and reported once more as "ingest_failed", one that ends by a
// fault as "panic", both with the source path.
void references_ingest_worker(const std::vector<std::string>& files);

// Ends the ingest workers before their next file (the file under way
// finishes) and waits for them; a file not reached is not ingested. The
// account's end; any thread.
void references_ingest_stop();

struct IngestedFile {
  std::string paper_id;
  bool duplicate = false;
};

// One file's pipeline, its events included. Errors: "Open PDF: …", "Read
// PDF: …", "Copy PDF: …", the extraction's error, the database's.
core::Result<IngestedFile> references_ingest_file(const std::string& path);

// The command bodies: references_ingest and references_retry_ingest.
core::Result<uint32_t> cmd_references_ingest(const std::vector<std::string>& paths);
core::Result<uint32_t> cmd_references_retry_ingest(const std::string& source_path);

}  // namespace quillon::references

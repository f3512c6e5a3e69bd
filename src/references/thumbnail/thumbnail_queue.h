// Thumbnails rendered after ingest, so that rendering never holds the
// ingest: the paper is in the library (and searchable) at once, its
// thumbnail follows. One worker thread ("refs-thumb-queue") renders the
// queued PDFs in order; it starts with the first job and ends when the
// queue is empty. A failed render is logged under "references/ingest" as
// the ingest logged it ("thumbnail generation failed: …"). Any thread.
#pragma once

#include <filesystem>
#include <string>

namespace quillon::references {

// Queues the thumbnail of `key` (the paper's digest) from `pdf_path`.
void references_thumbnail_enqueue(std::string key, std::filesystem::path pdf_path);
// Waits until every queued thumbnail has been rendered (or failed).
void references_thumbnail_queue_wait_idle();
// The account's end: the queued thumbnails are dropped (each is rendered
// when it is next asked for) and the one being rendered is waited for.
void references_thumbnail_queue_drop();

}  // namespace quillon::references

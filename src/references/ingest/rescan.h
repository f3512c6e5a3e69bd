// Rescan: a stored paper read again from its stored PDF with the decisions
// ingest makes (document information, text, title, DOI, Crossref by DOI or
// by title, kind) and written back. The stored title stays unless it is
// empty, the file's name or a stored copy's name ("<64 hex>.pdf"); the DOI
// becomes the one in the PDF (also none); authors, journal, year, volume,
// issue and pages come from Crossref alone, so a slide deck, a paper
// without DOI or searchable title, and a record Crossref does not have are
// left without them. When the Crossref lookup itself fails (no answer, a
// server error, a body that does not read) those six stay as stored.
// Tags gain Crossref's subjects; the cited works stay as stored.
//
// Runs on the calling thread (seconds to tens of seconds). Log lines: INFO,
// target "references/ingest". Any thread.
#pragma once

#include <string>

#include "core/json_text.h"
#include "core/result.h"
#include "references/storage/paper.h"

namespace quillon::references {

// The paper read back after the rescan. Errors: the database's, "Paper not
// found: <id>", "Paper has no PDF file to rescan", "PDF file missing:
// <path>", the extraction's error (nothing written then), "Paper missing
// after rescan".
core::Result<Paper> references_rescan(const std::string& id);

// The body of references_rescan: the paper's JSON form.
core::Result<core::JsonText> cmd_references_rescan(const std::string& id);

}  // namespace quillon::references

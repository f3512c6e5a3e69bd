// Bringing a Crossref work into a paper, and storing a paper's Crossref
// status.
//
// The merge (in memory only): the title is replaced when the work has one;
// authors, journal, volume, issue, pages, year and the cited works always
// take the work's values (a value the work lacks becomes absent); an
// abstract is added only when the paper has none; each subject is appended
// as a tag, lower-cased, unless a tag already in the list (one appended
// before it included) equals it with ASCII letters compared without regard
// to case. The DOI, kind, folder, body, OCR and Crossref status, file and
// times stay. Any thread.
#pragma once

#include <string_view>

#include "core/result.h"
#include "references/crossref/crossref_message.h"
#include "references/storage/paper.h"
#include "references/storage/update_records.h"

namespace quillon::references {

void crossref_merge_into_paper(Paper& paper, CrossrefWork work);

// The edit that stores a merged paper: title, authors and tags as values;
// journal, year, volume, issue, pages, doi and abstract as the paper has
// them, an absent one as an explicit clear; folder and kind unchanged.
PaperUpdate paper_update_from_merged(const Paper& paper);

// "UPDATE papers SET crossref_status = ?1, updated_at = ?2 WHERE id = ?3"
// under the database lock (an unknown id changes nothing and succeeds),
// then, with the lock released, a pending sync change of Papers. Errors are
// the database's; no change is recorded then.
core::Status papers_set_crossref_status(std::string_view id, CrossrefStatus status);

}  // namespace quillon::references

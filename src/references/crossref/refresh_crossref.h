// The body of references_refresh_crossref: a paper's metadata completed from
// Crossref by its DOI and stored. Runs the lookup on the calling thread
// (waits included). The paper's cited works are not rewritten: the answer
// shows the ones stored before. On any failure before the fields are
// written, the paper and its Crossref status stay as they were.
#pragma once

#include <string>

#include "core/json_text.h"
#include "core/result.h"
#include "references/storage/paper.h"

namespace quillon::references {

// The refreshed paper. Errors: the database's, "Paper not found: <id>",
// "No DOI on this paper" (none, or only white space), the lookup's error
// text, "CrossRef returned no record for this DOI", "Paper missing after
// refresh".
core::Result<Paper> references_refresh_crossref(const std::string& id);

// The same, answered as the paper's JSON form.
core::Result<core::JsonText> cmd_references_refresh_crossref(const std::string& id);

}  // namespace quillon::references

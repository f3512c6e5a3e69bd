#include "references/crossref/refresh_crossref.h"

#include "references/crossref/crossref_lookup.h"
#include "references/crossref/crossref_merge.h"
#include "references/extract/text_util.h"
#include "references/storage/paper_json.h"
#include "references/storage/papers.h"

namespace quillon::references {

core::Result<Paper> references_refresh_crossref(const std::string& id) {
  auto stored = papers_get_by_id(id);
  if (!stored) return std::move(stored).take_error();
  if (!*stored) return core::err("Paper not found: " + id);
  Paper paper = std::move(**stored);
  // A blank DOI is no DOI: "<base>/works/" answers Crossref's list of all
  // works, which would be merged into the paper as if it were its record.
  if (!paper.doi || trim(*paper.doi).empty()) return core::err("No DOI on this paper");

  auto work = crossref_refresh_by_doi(*paper.doi);
  if (!work) return std::move(work).take_error();
  if (!*work) return core::err("CrossRef returned no record for this DOI");
  crossref_merge_into_paper(paper, std::move(**work));

  if (auto updated = papers_update_fields(id, paper_update_from_merged(paper)); !updated)
    return std::move(updated).take_error();
  if (auto st = papers_set_crossref_status(id, CrossrefStatus::Done); !st) return std::move(st).take_error();
  auto after = papers_get_by_id(id);
  if (!after) return std::move(after).take_error();
  if (!*after) return core::err("Paper missing after refresh");
  return std::move(**after);
}

core::Result<core::JsonText> cmd_references_refresh_crossref(const std::string& id) {
  auto paper = references_refresh_crossref(id);
  if (!paper) return std::move(paper).take_error();
  return core::JsonText{paper_json_text(*paper)};
}

}  // namespace quillon::references

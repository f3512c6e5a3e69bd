#include "references/citation/citation_commands.h"

#include "references/citation/citation.h"
#include "references/storage/papers.h"

namespace quillon::references {

namespace {

core::Error unknown_style(const std::string& style) { return core::err("Unknown citation style: " + style); }

}  // namespace

core::Result<std::string> cmd_references_citation(const std::string& id, const std::string& style) {
  auto paper = papers_get_by_id(id);
  if (!paper) return std::move(paper).take_error();
  if (!*paper) return core::err("Paper not found: " + id);
  auto parsed = citation_style_parse(style);
  if (!parsed) return unknown_style(style);
  return citation_format(**paper, *parsed);
}

core::Result<std::vector<std::string>> cmd_references_citations_batch(const std::vector<std::string>& ids,
                                                                      const std::string& style) {
  auto parsed = citation_style_parse(style);
  if (!parsed) return unknown_style(style);
  std::vector<std::string> out;
  out.reserve(ids.size());
  for (const auto& id : ids) {
    auto paper = papers_get_by_id(id);
    if (!paper) return std::move(paper).take_error();
    out.push_back(*paper ? citation_format(**paper, *parsed) : std::string());
  }
  return out;
}

}  // namespace quillon::references

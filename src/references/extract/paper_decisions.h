// The small decisions that shape a stored paper: which title to use, whether
// it is good enough to search Crossref with, which author word goes along
// with such a search, and what kind of document the file is. They cannot
// fail. Any thread; re-entrant.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "references/extract/pdf_metadata.h"
#include "references/storage/paper.h"

namespace quillon::references {

// Not an empty, placeholder, file-name, path, link, citation or digest-like
// text, and at least half letters.
bool title_is_plausible(std::string_view title);
// The metadata title when plausible, else the text's guess, else the file
// name as it is.
std::string paper_title_choose(const PdfMetadata& metadata, const std::optional<std::string>& title_guess,
                               std::string_view file_name);
bool title_is_searchable(std::string_view title, std::string_view file_name);
// The first author's longest word that is no initial.
std::optional<std::string> author_search_key(std::string_view author);
// The producer or creator names a presentation program.
bool pdf_is_slide_deck(const PdfMetadata& metadata);
// Slides from the metadata, else a known Crossref work type, else the text's
// signals (thesis wording, an ISBN, report and book scores).
PaperKind crossref_work_kind(std::string_view plain_text, std::string_view markdown_body,
                             std::optional<uint32_t> page_count, const std::optional<std::string>& work_type,
                             const PdfMetadata* metadata);

}  // namespace quillon::references

// Citations of a paper in four styles: APA, Vancouver, AMA and BibTeX.
// Formatting reads only the paper's authors, title, journal, year, volume,
// issue, pages and DOI; it touches no settings and no database and cannot
// fail. An optional field that is present counts even when its text is
// empty. Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "references/storage/paper.h"

namespace quillon::references {

enum class CitationStyle : uint8_t { Apa, Vancouver, Ama, Bibtex };

// "apa", "vancouver", "ama" or "bibtex" after lower-casing ASCII letters only
// (nothing is trimmed); none for any other name.
std::optional<CitationStyle> citation_style_parse(std::string_view name);

std::string citation_format(const Paper& paper, CitationStyle style);

// The link prefix of DOIs in APA citations.
inline constexpr std::string_view kDoiResolver = "https://doi.org/";

}  // namespace quillon::references

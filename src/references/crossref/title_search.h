// Matching a paper without DOI at Crossref by its title: one search request
// for the five best bibliographic matches (with the author word when there
// is one), each candidate's first title compared with ours after both are
// normalised, and the best candidate accepted only at a Jaro–Winkler
// similarity of 0.85 or more; an equal later score never replaces an
// earlier candidate. A wrong match would overwrite a paper's metadata, so
// the search gives up rather than guess. Never retried.
//
// Log lines: INFO, target "references/crossref". Any thread; blocks for at
// most one request.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "references/crossref/crossref_message.h"

namespace quillon::references {

// Fewer characters than this (after trimming) are not searched.
inline constexpr size_t kTitleSearchMinChars = 10;
inline constexpr double kTitleMatchThreshold = 0.85;

struct TitleSearchHit {
  CrossrefWork work;
  std::string doi;  // the accepted candidate's "DOI"
  double score = 0;
};

// The accepted hit; none when the title is too short or no candidate is
// close enough; or the error: "HTTP client: …", "CrossRef title search: …",
// "CrossRef returned <status>" (404 included), "Parse CrossRef JSON: …".
core::Result<std::optional<TitleSearchHit>> crossref_title_search(std::string_view title,
                                                                  const std::optional<std::string>& author);

// Letters and digits lower-cased; runs of white space and of the separators
// " ' , - . / : ; \ _ become one space; every other character is dropped;
// the result trimmed.
std::string crossref_title_normalize(std::string_view text);

// The Jaro–Winkler similarity of two texts as sequences of characters
// (prefix scale 0.1, at most 4 prefix characters, the bonus only above a
// Jaro similarity of 0.7). Two empty texts: 1.0; one empty: 0.0.
double jaro_winkler(std::string_view a, std::string_view b);

}  // namespace quillon::references

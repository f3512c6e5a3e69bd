#include "references/extract/text_patterns.h"

#include <string>

namespace quillon::references::patterns {

namespace {

// The public DOI resolver's host, dots escaped.
constexpr const char* kDoiResolverHost = R"(doi\.org)";

}  // namespace

#define QUILLON_PATTERN(name, source)     \
  const Pattern& name() {                 \
    static const Pattern* p = new Pattern(source); \
    return *p;                            \
  }

QUILLON_PATTERN(hyphenation, R"((\w)-\n(\w))")
QUILLON_PATTERN(page_number_line, R"((?m)^\s*\d{1,4}\s*$)")
QUILLON_PATTERN(blank_run, R"(\n{3,})")
// A heading word may follow its section number: "1. Introduction",
// "2 Method", "2.1 Results", "II. Discussion".
QUILLON_PATTERN(section_heading,
                R"((?im)^\s*(?:(?:\d{1,2}(?:\.\d{1,2})*|[ivx]{1,5})(?:\.\s*|\s+))?(abstract|introduction|background|methods?|materials and methods|results|discussion|conclusions?|references|acknowledgments?|acknowledgements?)\.?\s*$)")
QUILLON_PATTERN(split_doi,
                R"((10\.\d{4,9}/[A-Za-z0-9.\-_/():]*(?:[A-Za-z]|\.|\())\s+([A-Za-z0-9.()][A-Za-z0-9.\-_/():]*))")
QUILLON_PATTERN(doi_with_prefix, std::string(R"((?i)(?:doi[:\s]*|https?://(?:dx\.)?)") + kDoiResolverHost +
                                     R"(/)\s*(10\.\d{4,9}/[^\s)\]>,;]+))")
QUILLON_PATTERN(bare_doi, R"(10\.\d{4,9}/[-._;()/:A-Za-z0-9]+)")
QUILLON_PATTERN(volume, R"(\bvol(?:ume)?\.?\s+\d+)")
QUILLON_PATTERN(year, R"(\b(?:19|20)\d{2}\b)")
QUILLON_PATTERN(pages, R"(\b(?:e\d{2,5}|pp?\.\s*\d+|pages?\s+\d+)\b)")
QUILLON_PATTERN(thesis,
                R"((?i)(?:dissertation\s+submitted|thesis\s+submitted|a\s+dissertation\s+(?:presented|submitted)|in\s+partial\s+fulfill?ment(?:\s+of)?\s+(?:the\s+)?requirements\s+for\s+the\s+degree|doctor\s+of\s+philosophy|master\s+of\s+(?:science|arts|philosophy)|proquest\s+(?:llc|number)|ph\.?\s*d\.?\s+dissertation))")
QUILLON_PATTERN(isbn, R"((?i)\bISBN(?:-1[03])?:?\s*([0-9][0-9\- ]{8,18}[0-9Xx])\b)")
QUILLON_PATTERN(report_heading,
                R"((?im)^\s*(?:technical\s+report|working\s+paper|discussion\s+paper|white\s+paper|research\s+report)\b)")
QUILLON_PATTERN(report_number, R"(\b(?:TR|WP|RR|TM|MR)[\-/](?:19|20)?\d{2}[\-/]\d{1,5}\b)")
QUILLON_PATTERN(table_of_contents, R"((?im)^\s*(?:table\s+of\s+contents|contents)\s*$)")
QUILLON_PATTERN(chapter_heading,
                R"((?im)^\s*(?:chapter|part)\s+(?:[1-9][0-9]?|one|two|three|four|five|six|seven|eight|nine|ten|i{1,3}|iv|v|vi{1,3}|ix|x)\b)")
QUILLON_PATTERN(book_front_matter,
                R"((?i)(?:library\s+of\s+congress\s+cataloging|cataloging-?in-?publication|all\s+rights\s+reserved|first\s+published|printed\s+in\s+(?:the\s+)?(?:united\s+states|britain|china)))")

#undef QUILLON_PATTERN

}  // namespace quillon::references::patterns

// The fixed patterns over PDF text, each compiled on first use and kept for
// the life of the process (core/pattern.h). Any thread.
#pragma once

#include "core/pattern.h"

namespace quillon::references {
using core::Pattern;
}  // namespace quillon::references

namespace quillon::references::patterns {

// Text cleaning and structure.
const Pattern& hyphenation();       // (\w)-\n(\w)
const Pattern& page_number_line();  // a line holding only a number of 1 to 4 digits
const Pattern& blank_run();         // three or more line breaks
const Pattern& section_heading();   // a line holding only a known heading word

// DOIs.
const Pattern& split_doi();        // a DOI broken by white space: head, tail
const Pattern& doi_with_prefix();  // "doi:" or a resolver link, then the DOI as group 1
const Pattern& bare_doi();

// Citation-like lines.
const Pattern& volume();
const Pattern& year();
const Pattern& pages();

// Kinds of document.
const Pattern& thesis();
const Pattern& isbn();
const Pattern& report_heading();
const Pattern& report_number();
const Pattern& table_of_contents();
const Pattern& chapter_heading();
const Pattern& book_front_matter();

}  // namespace quillon::references::patterns

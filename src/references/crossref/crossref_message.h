// The part of Crossref's works messages that the library reads, and the
// `CrossrefWork` one message becomes.
//
// Reading rules: keys are matched exactly (case, hyphens and the upper-case
// "DOI" and "ORCID" included); keys not listed below are skipped whatever
// they hold; a listed key given twice, a value of the wrong type, or
// anything but white space after the top-level object makes the whole
// answer unreadable. The lists ("title", "author", "container-title",
// "reference", "subject", "items") may be absent (empty) but not null; the
// single texts and "issued" may be absent or null (none). Inside
// "date-parts" every element must be an integer.
//
// Converting a message: the first "title" and "container-title" (an empty
// array gives none); the year from the first integer of the first
// "date-parts" array, cut to its low 32 bits; authors with missing names as
// empty texts and "ORCID" as sent; the abstract with every "<…>" tag
// removed and outer white space trimmed (entities and inner spaces stay);
// the rest as sent. The message's "DOI" is not part of the work.
//
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "references/storage/paper.h"

namespace quillon::references {

struct CrAuthor {
  std::optional<std::string> given;
  std::optional<std::string> family;
  std::optional<std::string> orcid;  // "ORCID"
};

struct CrReference {
  std::optional<std::string> doi;  // "DOI"
  std::optional<std::string> unstructured;
};

struct CrIssued {
  std::vector<std::vector<int64_t>> date_parts;  // "date-parts": year, month, day
};

// One work.
struct CrMessage {
  std::vector<std::string> title;
  std::vector<CrAuthor> author;
  std::vector<std::string> container_title;  // "container-title"
  std::optional<CrIssued> issued;
  std::optional<std::string> volume;
  std::optional<std::string> issue;
  std::optional<std::string> page;
  std::optional<std::string> abstract;
  std::vector<CrReference> reference;
  std::vector<std::string> subject;
  std::optional<std::string> type;
  std::optional<std::string> doi;  // "DOI"
};

struct CrossrefWork {
  std::vector<Author> authors;
  std::vector<CitationRef> references;
  std::vector<std::string> subjects;
  std::optional<std::string> title;
  std::optional<std::string> journal;
  std::optional<std::string> volume;
  std::optional<std::string> issue;
  std::optional<std::string> pages;
  std::optional<std::string> abstract;
  std::optional<std::string> type;  // Crossref's work type, such as "journal-article"
  std::optional<int32_t> year;
};

// The "message" of an answer to a lookup by DOI, or the reader's error text.
core::Result<CrMessage> crossref_read_work_answer(std::string_view body);
// The "items" of the "message" of an answer to a search, in Crossref's order.
core::Result<std::vector<CrMessage>> crossref_read_search_answer(std::string_view body);

CrossrefWork crossref_work_from_message(CrMessage message);

// Every "<" followed by one or more characters other than ">" and a ">" is
// removed, then white space is trimmed from both ends.
std::string crossref_clean_abstract(std::string_view abstract);

}  // namespace quillon::references

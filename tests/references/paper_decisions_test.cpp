// The title choice, the searchable test, the author search key, slide decks
// and the paper kind, over tables of cases.
#include <gtest/gtest.h>

#include <fmt/core.h>

#include "references/extract/paper_decisions.h"

namespace quillon::references {
namespace {

using std::nullopt;
using Opt = std::optional<std::string>;

TEST(PaperDecisions, TitleChoiceAndSearchableTitle) {
  const std::string digest(64, 'a');
  struct Case {
    Opt meta_title;
    Opt guess;
    std::string chosen;
    bool searchable;
  } cases[] = {
      {"Microsoft Word - notes.docx", "A guess from the first page", "A guess from the first page", true},
      {"Untitled", "A guess from the first page", "A guess from the first page", true},
      {digest, nullopt, "paper.pdf", false},
      {"Journal of Testing, vol. 12, pp. 1-10, 2019", "  Guess  ", "Guess", false},
      {"  Deep learning for protein folding ", "A guess", "Deep learning for protein folding", true},
      {"C:\\papers\\draft version two", nullopt, "paper.pdf", false},
      {"www.example.org/paper-title", nullopt, "paper.pdf", false},
      {"deadbeef-0000-cafe", "x", "deadbeef-0000-cafe", true},  // 18 characters: short enough for a title
      {"12345 67890 12345", nullopt, "paper.pdf", false},       // less than half letters
      {nullopt, "   ", "paper.pdf", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.meta_title.value_or("(none)"));
    PdfMetadata meta;
    meta.title = c.meta_title;
    std::string title = paper_title_choose(meta, c.guess, "paper.pdf");
    EXPECT_EQ(title, c.chosen);
    EXPECT_EQ(title_is_searchable(title, "paper.pdf"), c.searchable);
  }
  EXPECT_FALSE(title_is_searchable("Graph theory", "x.pdf"));  // plausible, but under 15 characters
}

TEST(PaperDecisions, AuthorSearchKey) {
  struct Case {
    std::string author;
    Opt key;
  } cases[] = {
      {"Smith, John; Doe, Jane", "Smith"},
      {"J. R. R. Tolkien", "Tolkien"},
      {"Li", nullopt},
      {"John Smith and Mary Jones", "Jones"},
      {"  ; Smith", nullopt},
      {"(Müller) & Weber", "Müller"},
      {"A. B. C.", nullopt},
      {"Ng1,", nullopt},  // "Ng1" trimmed of its mark leaves two letters
  };
  for (const auto& c : cases) EXPECT_EQ(author_search_key(c.author), c.key) << c.author;
}

TEST(PaperDecisions, SlideDecks) {
  struct Case {
    Opt producer, creator;
    bool slides;
  } cases[] = {
      {"Microsoft\u00ae PowerPoint\u00ae for Microsoft 365", nullopt, true},
      {"pdfTeX-1.40", "LaTeX with Beamer class", true},
      {"Skia/PDF", "Google Slides", true},
      {"pdfTeX-1.40", "LaTeX with hyperref", false},
      {nullopt, nullopt, false},
  };
  for (const auto& c : cases) {
    PdfMetadata m;
    m.producer = c.producer;
    m.creator = c.creator;
    EXPECT_EQ(pdf_is_slide_deck(m), c.slides) << c.producer.value_or("") << " / " << c.creator.value_or("");
  }
}

TEST(PaperDecisions, PaperKindFromMetadataWorkTypeAndText) {
  PdfMetadata slides;
  slides.producer = "Microsoft\u00ae PowerPoint\u00ae for Microsoft 365";
  const std::string prose = "We measured the thing carefully and report the results below.\n";
  std::string long_tail = prose;
  for (int i = 0; i < 200; ++i) long_tail += prose;
  struct Case {
    std::string name;
    std::string text;
    std::string markdown;
    std::optional<uint32_t> pages;
    Opt work_type;
    const PdfMetadata* meta;
    PaperKind kind;
  } cases[] = {
      {"slides whatever the text", "A dissertation submitted for the degree", "", 250, "book", &slides, PaperKind::Slides},
      {"work type in any case", "A dissertation submitted", "", 300, "Journal-Article", nullptr, PaperKind::Paper},
      {"dissertation type", prose, "", 5, "dissertation", nullptr, PaperKind::Thesis},
      {"unknown type goes on to the text", prose, "", 250, "peer-review", nullptr, PaperKind::Book},
      {"thesis wording", "In partial fulfilment of the requirements for the degree of", "", 90, nullopt, nullptr,
       PaperKind::Thesis},
      {"ISBN in the last pages", long_tail + "ISBN 978-3-16-148410-0\n", "", 12, nullopt, nullptr, PaperKind::Book},
      {"ISBN with the wrong digit count", "ISBN 978-3-16-14841\n", "", 12, nullopt, nullptr, PaperKind::Paper},
      {"250 pages, no other signal", prose, "", 250, nullopt, nullptr, PaperKind::Book},
      {"250 pages of a report", "Technical Report\nTR-2019-042\n" + prose, "", 250, nullopt, nullptr,
       PaperKind::Report},
      {"report heading alone ties a 250-page book", "Working paper\n" + prose, "", 250, nullopt, nullptr,
       PaperKind::Report},
      {"20 pages with a DOI, contents and a chapter", "10.1000/xyz\n" + prose, "Contents\n\nChapter 1\n\n", 20,
       nullopt, nullptr, PaperKind::Paper},
      {"contents, chapters and front matter", "All rights reserved.\n" + prose, "Table of Contents\nChapter one\n",
       nullopt, nullopt, nullptr, PaperKind::Book},
      {"120 pages and front matter against a DOI", "10.1000/xyz All rights reserved.\n" + prose, "", 120, nullopt,
       nullptr, PaperKind::Book},
      {"front matter alone", "First published 1999.\n" + prose, "", 40, nullopt, nullptr, PaperKind::Paper},
      {"short paper", prose, "", 8, nullopt, nullptr, PaperKind::Paper},
  };
  for (const auto& c : cases)
    EXPECT_EQ(crossref_work_kind(c.text, c.markdown, c.pages, c.work_type, c.meta), c.kind) << c.name;
}

}  // namespace
}  // namespace quillon::references

// Text extraction: the text steps over tables of texts, then PDFs written by
// the test through PDFium (the stand-in) and through poppler alone, the
// document information, and damaged, empty, encrypted and non-PDF files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pdf_fixture.h"
#include "references/extract/line_tests.h"
#include "references/extract/pdf_metadata.h"
#include "references/extract/pdf_text.h"

namespace quillon::references::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using std::nullopt;
using Opt = std::optional<std::string>;

TEST(PdfTextSteps, CleaningJoinsHyphenationAndDropsPageNumbersAndBlankRuns) {
  struct Case {
    std::string raw, plain;
  } cases[] = {
      {"meth-\nods work", "methods work"},
      {"para one\n3\npara two", "para one\n\npara two"},
      {"para one\n\n  2019 \n\npara two", "para one\n\npara two"},
      {"para one\n12345\npara two", "para one\n12345\npara two"},
      {"a\n\n\n\n\nb", "a\n\nb"},
      {"well-known\nx-\n ray", "well-known\nx-\n ray"},
      {"  \u00e9t\u00e9-\n\u00e9t\u00e9  \n", "\u00e9t\u00e9\u00e9t\u00e9"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_text(c.raw), c.plain) << c.raw;
}

TEST(PdfTextSteps, MarkdownBodyHasParagraphsAndKnownHeadings) {
  struct Case {
    std::string plain, markdown;
  } cases[] = {
      {"RESULTS.\nWe found it.", "## RESULTS\n\nWe found it.\n\n"},
      {"Results and outlook\nmore text", "Results and outlook more text\n\n"},
      {"line one\n  line   two\n\npara", "line one line two\n\npara\n\n"},
      {"introduction\nmaterials and methods\nAcknowledgements", "## Introduction\n\n## Materials and methods\n\n## Acknowledgements\n\n"},
      // A leading section number, Arabic or Roman, is no part of the heading.
      {"1. Introduction\n2 Method\n2.1 Results\nII. discussion", "## Introduction\n\n## Method\n\n## Results\n\n## Discussion\n\n"},
      {"3 apples\n12. results of the trial", "3 apples 12. results of the trial\n\n"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(markdown_body(c.plain), c.markdown) << c.plain;
  // So the abstract ends where the numbered sections begin.
  EXPECT_EQ(find_abstract(markdown_body("Abstract\nWords learnt at fixed intervals.\n1. Introduction\nSince Ebbinghaus.")),
            "Words learnt at fixed intervals.");
}

TEST(PdfTextSteps, DoiIsFoundRepairedAndTidied) {
  struct Case {
    std::string text;
    Opt doi;
  } cases[] = {
      {"doi: 10.1000/xyz123.", "10.1000/xyz123"},
      {"see https://doi.org/10.1000/abc.pdf for the text", "10.1000/abc"},
      {"(http://dx.doi.org/10.5555/ABC-1).", "10.5555/ABC-1"},
      {"Angew. Chem. 10.1002/anie.\n201915678 (2020)", "10.1002/anie.201915678"},
      {"10.1002/anie.\nISSN 1234-5678", "10.1002/anie"},
      {"10.1000/abc.\nThe results follow", "10.1000/abc"},
      {"10.1021/acs.jpcb.\n9B01234", "10.1021/acs.jpcb.9B01234"},
      {"cited 10.1111/first; then DOI:10.2222/second", "10.2222/second"},
      {"available as 10.1234/abcd.HTML;", "10.1234/abcd"},
      {"no identifier here, 10.12/short", nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_doi(c.text), c.doi) << c.text;
  EXPECT_EQ(tidy_doi("10.1/x.xml.pdf"), "10.1/x");      // each ending once, in order
  EXPECT_EQ(tidy_doi("10.1/x.pdf.xml"), "10.1/x.pdf");
}

TEST(PdfTextSteps, TitleGuessSkipsFrontMatterAndStopsAtAuthors) {
  struct Case {
    std::string text;
    Opt title;
  } cases[] = {
      {"Received 12 May 2020\nwww.journal.org\nVol. 12, pp. 3-9, 2020\nDeep learning for protein\nfolding at scale\nMore",
       "Deep learning for protein folding at scale"},
      {"A study of sparse attention\nJ. Smith1, A. Jones2, B. Lee3\nBody text", "A study of sparse attention"},
      {"Graph methods for chemistry\nDepartment of Chemistry, Example College", "Graph methods for chemistry"},
      {"Short title.\nA much longer real title here.", "A much longer real title here."},
      {"Line one of a title\nline two of it\nline three of it\nline four of it", "Line one of a title line two of it line three of it"},
      {"Why do cells divide?\nA second line", "Why do cells divide?"},
      {"1234\nhttp://example.org/paper\n\u00a9 2020 Example Press", nullopt},
      {"Smith, Jones, Lee, Wong and Patel.\nAnother line that is long enough", "Another line that is long enough"},
      {"Smith, Jones, Lee, Wong and Patel\nAnother line that is long enough", nullopt},  // joined, still authors
  };
  for (const auto& c : cases) EXPECT_EQ(guess_title(c.text), c.title) << c.text;
}

TEST(PdfTextSteps, LineTests) {
  EXPECT_TRUE(is_front_matter_noise("Copyright 2020 by the authors"));
  EXPECT_TRUE(is_front_matter_noise("ISSN 1234-5678"));
  EXPECT_TRUE(is_front_matter_noise("12 - 34"));
  EXPECT_TRUE(is_front_matter_noise("#### 12 ** 34"));
  EXPECT_TRUE(is_front_matter_noise("Journal of Testing, vol. 12, pp. 1-10, 2019"));
  EXPECT_FALSE(is_front_matter_noise("Sparse attention in protein models"));
  EXPECT_TRUE(is_author_list("J. Smith1, A. Jones2, B. Lee3"));
  EXPECT_FALSE(is_author_list("J. Smith1, A. Jones2"));
  EXPECT_TRUE(is_author_list("Ann Lee, Bo Ma, Cy Ng, Di Wu"));
  EXPECT_FALSE(is_author_list("Structures, dynamics, interactions, mechanisms"));
  EXPECT_TRUE(is_affiliation_line("Institute of Physics, Example"));
  EXPECT_TRUE(is_affiliation_line("ann@example.org"));
  EXPECT_TRUE(is_citation_like("vol. 3, 1999"));
  EXPECT_FALSE(is_citation_like("Vol. 3, 1999"));  // callers lower-case first
}

TEST(PdfTextSteps, AbstractIsTheTextUnderItsHeading) {
  EXPECT_EQ(find_abstract("## ABSTRACT\n\nWe show things.\n\n## Introduction\n\nBody\n\n"), "We show things.");
  EXPECT_EQ(find_abstract("Intro\n\n## Abstract\n\nOne.\n\nTwo.\n\n"), "One.\n\nTwo.");
  EXPECT_EQ(find_abstract("## Abstract\n\n## Introduction\n\nBody\n\n"), nullopt);
  EXPECT_EQ(find_abstract("Abstract thoughts\n\n"), nullopt);
}

using PdfTextTest = PdfTest;

TEST_F(PdfTextTest, PdfsReadThroughPdfiumAndThroughPoppler) {
  auto paper = pdf("paper.pdf", sample_paper(3));
  TestPdf images;
  images.pages = {TestPage{{}, 612, 792, true}};
  auto image_only = pdf("images.pdf", images);
  for (bool with : {true, false}) {
    SCOPED_TRACE(with ? "PDFium" : "poppler");
    pdfium_reset_for_testing();
    std::filesystem::remove_all(app_dir());
    if (with) with_pdfium();

    auto text = pdf_extract_text(paper);
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_EQ(text->method, with ? "pdfium" : "poppler");
    EXPECT_EQ(text->page_count, with ? std::optional<uint32_t>(3) : nullopt);
    EXPECT_EQ(text->title_guess, "Sparse attention in protein language models");
    EXPECT_EQ(text->doi, "10.1234/jot.2019.0042");
    ASSERT_TRUE(text->abstract.has_value());
    EXPECT_THAT(*text->abstract, HasSubstr("effect on contact prediction accuracy across families."));
    EXPECT_THAT(text->markdown_body, HasSubstr("## Introduction\n\nLine 0 of page 1 describes"));
    EXPECT_THAT(text->plain_text, ::testing::Not(HasSubstr("\n2\n")));  // page numbers gone
    EXPECT_THAT(log_lines("references/extract"),
                Contains(StartsWith(std::string("extract via ") + (with ? "pdfium" : "poppler") + ": raw_chars=")));
    EXPECT_THAT(log_lines("references/extract"),
                Contains(::testing::EndsWith(std::string(" pages=") + (with ? "Some(3)" : "None") +
                                             " doi=Some(\"10.1234/jot.2019.0042\") title_guess=Some(\"Sparse "
                                             "attention in protein language models\")")));

    auto empty = pdf_extract_text(image_only);
    ASSERT_TRUE(empty.ok()) << empty.error();
    EXPECT_EQ(empty->plain_text, "");
    EXPECT_EQ(empty->markdown_body, "");
    EXPECT_EQ(empty->doi, nullopt);
    EXPECT_EQ(empty->title_guess, nullopt);
    EXPECT_EQ(empty->abstract, nullopt);
    EXPECT_EQ(empty->page_count, with ? std::optional<uint32_t>(1) : nullopt);
  }
}

TEST_F(PdfTextTest, DocumentInformationComesFromPdfiumOnly) {
  TestPdf content = sample_paper(1);
  content.info = {{"Title", "  Deep learning for protein folding  "}, {"Author", "Smith, John; Doe, Jane"},
                  {"Subject", "Proteins"}, {"Keywords", ""}, {"Creator", "Microsoft\u00ae PowerPoint\u00ae"}};
  auto file = pdf("info.pdf", content);

  auto without = pdf_read_metadata(file);
  ASSERT_TRUE(without.ok()) << without.error();
  EXPECT_EQ(*without, PdfMetadata{});

  pdfium_reset_for_testing();
  with_pdfium();
  auto meta = pdf_read_metadata(file);
  ASSERT_TRUE(meta.ok()) << meta.error();
  EXPECT_EQ(meta->title, "Deep learning for protein folding");
  EXPECT_EQ(meta->author, "Smith, John; Doe, Jane");
  EXPECT_EQ(meta->subject, "Proteins");
  EXPECT_EQ(meta->keywords, nullopt);
  EXPECT_EQ(meta->producer, nullopt);
  EXPECT_EQ(meta->creator, "Microsoft\u00ae PowerPoint\u00ae");
}

TEST_F(PdfTextTest, BadFilesGivePopplersErrorAndNoInformation) {
  TestPdf locked = sample_paper(1);
  locked.user_password = "secret";
  const auto encrypted = pdf("locked.pdf", locked);
  const auto damaged = places_.path() / "damaged.pdf";
  quillon::testing::write_file(damaged, "%PDF-1.7\n1 0 obj << /Type /Catalog\n");
  const auto empty = places_.path() / "empty.pdf";
  quillon::testing::write_file(empty, "");
  const auto text = places_.path() / "notes.pdf";
  quillon::testing::write_file(text, "just some notes, not a PDF at all\n");
  const auto missing = places_.path() / "missing.pdf";

  struct Case {
    std::filesystem::path file;
    std::string pdfium_error;  // what PDFium says when opening it
  } cases[] = {
      {encrypted, "pdfium load: password required or incorrect password"},
      {damaged, "pdfium load: file not in PDF format or corrupted"},
      {empty, "pdfium load: file not in PDF format or corrupted"},
      {text, "pdfium load: file not in PDF format or corrupted"},
      {missing, "pdfium load: file not found or could not be opened"},
  };
  for (bool with : {false, true}) {
    pdfium_reset_for_testing();
    std::filesystem::remove_all(app_dir());
    if (with) with_pdfium();
    for (const auto& c : cases) {
      SCOPED_TRACE(c.file.filename().string() + (with ? " with PDFium" : " with poppler"));
      auto read = pdf_extract_text(c.file);
      ASSERT_FALSE(read.ok());
      EXPECT_THAT(read.error(), StartsWith("poppler failed: "));
      EXPECT_GT(read.error().size(), std::string("poppler failed: ").size());
      auto meta = pdf_read_metadata(c.file);
      if (with) {
        ASSERT_FALSE(meta.ok());
        EXPECT_EQ(meta.error(), c.pdfium_error);
        EXPECT_THAT(log_lines("references/extract"),
                    Contains("pdfium extract failed (" + c.pdfium_error + "), falling back to poppler"));
      } else {
        ASSERT_TRUE(meta.ok());
        EXPECT_EQ(*meta, PdfMetadata{});
      }
    }
  }
  auto locked_text = pdf_extract_text(encrypted);
  EXPECT_EQ(locked_text.error(), "poppler failed: the document is encrypted and needs a password");
}

}  // namespace
}  // namespace quillon::references::testing

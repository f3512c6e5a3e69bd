// PDF files written by the tests with qpdf: pages of text in a standard font,
// an image-only page, turned pages, an annotation and a form field,
// document information entries, and an encrypted copy.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quillon::references::testing {

struct TestPage {
  std::vector<std::string> lines;  // drawn top to bottom in Helvetica 11
  double width = 612;
  double height = 792;
  bool image_only = false;  // a grey image and no text
  int rotate = 0;           // the page's /Rotate, in degrees
  // A red square annotation over (100, 600)-(200, 700) and a blue text field
  // of the document's interactive form over (300, 600)-(400, 700), each
  // drawn by its appearance stream.
  bool annotated = false;
};

struct TestPdf {
  std::vector<TestPage> pages;
  std::map<std::string, std::string> info;  // "Title" -> value, ...
  std::string user_password;                // non-empty: encrypted
};

void write_test_pdf(const std::filesystem::path& path, const TestPdf& pdf);

// A paper of `pages` pages of ordinary prose, with a title, authors, an
// abstract, headings and a DOI on its first page.
TestPdf sample_paper(int pages);

}  // namespace quillon::references::testing

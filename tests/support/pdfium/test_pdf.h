// PDF files written by the tests with qpdf: pages of text in a standard font,
// an image-only page, document information entries, and an encrypted copy.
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

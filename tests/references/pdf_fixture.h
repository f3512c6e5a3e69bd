// A library test with PDF reading: its own session log to read the lines
// written, and the PDFium search pointed at two temporary folders (a
// program folder and a working directory) where a test puts the stand-in
// library, a damaged file or a build lacking a function.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/logger.h"
#include "fixture.h"
#include "references/extract/pdfium_locate.h"
#include "support/temp_dir.h"
#include "support/pdfium/test_pdf.h"

namespace quillon::references::testing {

inline const std::filesystem::path kStandIn = QUILLON_PDFIUM_STAND_IN;
inline const std::filesystem::path kStandInWithoutRender = QUILLON_PDFIUM_STAND_IN_WITHOUT_RENDER;

class PdfTest : public LibraryTest {
 public:
  void SetUp() override {
    LibraryTest::SetUp();
    app::session_log_reset_for_testing();
    app::session_log_init();
    std::filesystem::create_directories(app_dir());
    std::filesystem::create_directories(work_dir());
    pdfium_set_search_places_for_testing(PdfiumSearchPlaces{app_dir() / "quillon", work_dir()});
    pdfium_reset_for_testing();
  }
  void TearDown() override {
    pdfium_set_search_places_for_testing(std::nullopt);
    pdfium_reset_for_testing();
    app::session_log_reset_for_testing();
    LibraryTest::TearDown();
  }

  std::filesystem::path app_dir() const { return places_.path() / "app"; }
  std::filesystem::path work_dir() const { return places_.path() / "work"; }

  // Copies a library (or writes bytes) to `to`, creating its folder.
  static void place(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
  }
  static void place_bytes(const std::string& bytes, const std::filesystem::path& to) {
    std::filesystem::create_directories(to.parent_path());
    quillon::testing::write_file(to, bytes);
  }
  // The stand-in beside the program, found at the first PDF operation.
  void with_pdfium() { place(kStandIn, app_dir() / "pdfium.dll"); }

  std::filesystem::path pdf(const std::string& name, const TestPdf& content) {
    std::filesystem::path p = places_.path() / name;
    write_test_pdf(p, content);
    return p;
  }

  // The messages of this test's session log lines with that target, in order.
  std::vector<std::string> log_lines(const std::string& target) const {
    std::vector<std::string> out;
    auto path = app::session_log_path();
    if (!path) return out;
    std::string text = quillon::testing::read_file(*path);
    const std::string tag = "] [" + target + "] ";
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(pos, end - pos);
      if (auto t = line.find(tag); t != std::string::npos) out.push_back(line.substr(t + tag.size()));
      pos = end + 1;
    }
    return out;
  }

  quillon::testing::TempDir places_;
};

}  // namespace quillon::references::testing

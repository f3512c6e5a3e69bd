// PDF reading in the running program, signed in against the local backend:
// with PDFium as "binaries/pdfium.dll" in its working directory, or the
// stand-in the build puts beside the program, the start-up backfill and
// references_thumbnail make a 500 × 647 JPEG of a seeded paper's stored PDF
// and the reprobe names the library; without it (a copy of the program in a
// folder of its own) the thumbnail is null and the reprobe answers its error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "clipboard/base64.h"
#include "local_backend/local_backend.h"
#include "references/storage/connection.h"
#include "references/storage/papers.h"
#include "support/http_client.h"
#include "support/page_client.h"
#include "support/pdfium/test_pdf.h"
#include "support/program.h"
#include "support/temp_dir.h"
#include "support/data_root.h"

using namespace quillon::testing;
using nlohmann::json;
namespace refs = quillon::references;
namespace fs = std::filesystem;

namespace {

const std::string kKey(64, 'c');

// The width and height in a baseline JPEG's SOF0 segment (0 × 0 when there is none).
std::pair<int, int> jpeg_size(const std::string& jpeg) {
  for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (static_cast<uint8_t>(jpeg[i]) == 0xFF && static_cast<uint8_t>(jpeg[i + 1]) == 0xC0) {
      auto u16 = [&](size_t k) { return (static_cast<uint8_t>(jpeg[k]) << 8) | static_cast<uint8_t>(jpeg[k + 1]); };
      return {u16(i + 7), u16(i + 5)};
    }
  }
  return {0, 0};
}

// A data folder with backend.json, a signed-up account and one paper whose
// PDF is stored under its digest in the default storage folder.
void prepare(const fs::path& root, const std::string& backend_url) {
  fs::path data = root / "quillex";
  fs::create_directories(data / "papers");
  write_file(data / "backend.json", json{{"url", backend_url}, {"anonKey", "anon-e2e"}}.dump());
  fs::path stored = data / "papers" / (kKey + ".pdf");
  refs::testing::TestPdf pdf;
  pdf.pages = {refs::testing::TestPage{{"A stored paper", "Its first page, 612 by 792 points."}}};
  refs::testing::write_test_pdf(stored, pdf);
  quillon::testing::TestDataRoot data_root(root);
  refs::references_db_close();
  refs::Paper p;
  p.id = "stored";
  p.title = "A stored paper";
  p.sha256 = kKey;
  p.filePath = stored.string();
  p.addedAt = p.updatedAt = 1000;
  ASSERT_TRUE(refs::papers_upsert(p).ok());
  refs::references_db_close();
}

bool wait_for_log(const Program& p, const std::string& text) {
  for (int i = 0; i < 200; ++i) {
    if (p.session_log_text().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace

TEST(PdfEndToEnd, ThumbnailAndReprobeWithAndWithoutPdfium) {
  TempDir backend_dir;
  auto backend = quillon::local_backend::LocalBackend::start({backend_dir.path(), 0, std::nullopt});
  ASSERT_TRUE(backend.ok()) << backend.error();
  ASSERT_TRUE((*backend)->store().add_user("pia@example.com", "pw-pia").ok());

  enum class Where { WorkingDir, BesideProgram, Nowhere };
  std::vector<Where> places = {Where::WorkingDir, Where::Nowhere};
#ifdef QUILLON_PDFIUM_BESIDE_PROGRAM
  places.push_back(Where::BesideProgram);
#endif
  for (Where where : places) {
    const bool with = where != Where::Nowhere;
    SCOPED_TRACE(where == Where::WorkingDir ? "in the working directory"
                 : with                     ? "beside the program"
                                            : "without PDFium");
    TempDir root, work, alone;
    prepare(root.path(), (*backend)->url());
    fs::path library = work.path() / "binaries" / "pdfium.dll";
    if (where == Where::WorkingDir) {
      fs::create_directories(library.parent_path());
      fs::copy_file(QUILLON_PDFIUM_STAND_IN, library);
    }
    if (where == Where::BesideProgram) library = fs::path(program_path()).parent_path() / "libpdfium.so";
    // Without PDFium the program runs from a folder that holds only itself.
    const fs::path program = where == Where::Nowhere ? alone.path() / "quillon" : fs::path(program_path());
    if (where == Where::Nowhere) {
      std::error_code ec;
      fs::create_hard_link(program_path(), program, ec);
      if (ec) fs::copy_file(program_path(), program);
    }
    ::setenv("QUILLON_PROGRAM", program.c_str(), 1);
    Program p(root.path(), {}, work.path());
    ::unsetenv("QUILLON_PROGRAM");
    ASSERT_TRUE(p.wait_ready()) << p.stderr_text();
    EXPECT_TRUE(wait_for_log(p, with ? "thumbnail backfill complete: generated 1 of 1 paper(s)"
                                     : "backfill skipped: pdfium unavailable"))
        << p.session_log_text();
    Endpoint e = endpoint_of(p.main_window_url());
    EXPECT_EQ(call(e, "references_thumbnail", R"({"id":"stored"})").body, "\"Not authenticated\"");
    ASSERT_EQ(json::parse(call(e, "auth_login", R"({"email":"pia@example.com","password":"pw-pia"})").body)["success"],
              true);

    auto thumb = call(e, "references_thumbnail", R"({"id":"stored"})");
    ASSERT_EQ(thumb.status, 200) << thumb.body;
    auto reprobe = call(e, "references_reprobe_pdfium");
    if (with) {
      std::string url = json::parse(thumb.body);
      const std::string prefix = "data:image/jpeg;base64,";
      ASSERT_TRUE(url.starts_with(prefix)) << url.substr(0, 60);
      auto bytes = quillon::clipboard::base64_decode(url.substr(prefix.size()));
      ASSERT_TRUE(bytes.has_value());
      EXPECT_EQ(jpeg_size(std::string(bytes->begin(), bytes->end())), std::make_pair(500, 647));
      EXPECT_EQ(reprobe.status, 200);
      EXPECT_EQ(json::parse(reprobe.body), "pdfium found at " + library.string());
    } else {
      EXPECT_EQ(thumb.body, "null");
      EXPECT_EQ(reprobe.status, 400);
      EXPECT_EQ(json::parse(reprobe.body),
                "pdfium.dll still not found at any candidate path \u2014 check the dev console for the probe log");
    }
    EXPECT_EQ(p.control_status("/exit", {{"code", 0}}), 200);
    EXPECT_EQ(p.wait_exit(), 0);
  }
}

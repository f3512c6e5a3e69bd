// Where PDFium is found: the candidate places in order, a damaged file or a
// build lacking a function passed over, the system library through the
// loader's search, nothing at all, and a library removed after the search.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string_view>

#include "pdf_fixture.h"
#include "references/extract/pdf_text.h"
#include "support/child_test.h"

namespace quillon::references::testing {
namespace {

using nlohmann::json;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* kNotFound =
    "pdfium.dll still not found at any candidate path \u2014 check the dev console for the probe log";

using PdfiumLoaderTest = PdfTest;

TEST_F(PdfiumLoaderTest, CandidatesAreSearchedInOrderAndTheFirstThatBindsIsRecorded) {
  const auto exe_dll = app_dir() / "pdfium.dll";
  const auto bin_dll = app_dir() / "bin" / "pdfium.dll";
  const auto dev_dll = work_dir() / "third_party" / "pdfium" / "pdfium.dll";
  const auto binaries_dll = work_dir() / "binaries" / "pdfium.dll";
  const auto linux_so = app_dir() / "libpdfium.so";
  EXPECT_EQ(pdfium_candidates(pdfium_search_places()),
            (std::vector<std::filesystem::path>{exe_dll, bin_dll, dev_dll, binaries_dll, linux_so}));
  EXPECT_EQ(pdfium_candidates({std::nullopt, work_dir()}), (std::vector<std::filesystem::path>{dev_dll, binaries_dll}));

  using Matcher = ::testing::Matcher<const std::string&>;
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::vector<Matcher> decisions;  // the search's lines after the probe lines
    std::string reprobe;             // the answer, or the error text
  } cases[] = {
      {"beside the executable", [&] { place(kStandIn, exe_dll); },
       {Matcher("pdfium bound from " + exe_dll.string())}, "pdfium found at " + exe_dll.string()},
      {"damaged first, good second",
       [&] {
         place_bytes("MZ this is not a library", exe_dll);
         place(kStandIn, bin_dll);
       },
       {StartsWith("pdfium at " + exe_dll.string() + " failed to bind: "),
        Matcher("pdfium bound from " + bin_dll.string())},
       "pdfium found at " + bin_dll.string()},
      {"development folder", [&] { place(kStandIn, dev_dll); },
       {Matcher("pdfium bound from " + dev_dll.string())}, "pdfium found at " + dev_dll.string()},
      {"binaries folder", [&] { place(kStandIn, binaries_dll); },
       {Matcher("pdfium bound from " + binaries_dll.string())}, "pdfium found at " + binaries_dll.string()},
      {"Linux name beside the executable", [&] { place(kStandIn, linux_so); },
       {Matcher("pdfium bound from " + linux_so.string())}, "pdfium found at " + linux_so.string()},
      {"a build lacking one function", [&] { place(kStandInWithoutRender, exe_dll); },
       {AllOf(StartsWith("pdfium at " + exe_dll.string() + " failed to bind: "), HasSubstr("FPDF_RenderPageBitmap")),
        StartsWith("pdfium.dll not found")},
       kNotFound},
      {"no library anywhere", [] {}, {StartsWith("pdfium.dll not found")}, kNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(app_dir());
    std::filesystem::remove_all(work_dir());
    std::filesystem::create_directories(app_dir());
    pdfium_reset_for_testing();
    c.arrange();

    const size_t before = log_lines("references/extract").size();
    EXPECT_EQ(pdfium_available(), c.reprobe != kNotFound);
    const auto search = log_lines("references/extract");
    std::vector<std::string> decisions;
    int probe_lines = 0;
    for (size_t i = before; i < search.size(); ++i) {
      const std::string& line = search[i];
      if (line.starts_with("pdfium probe: ")) ++probe_lines;
      else decisions.push_back(line);
    }
    EXPECT_EQ(probe_lines, 6);  // the places, then each candidate with whether it exists
    EXPECT_THAT(decisions, ::testing::ElementsAreArray(c.decisions));
    ASSERT_LT(before, search.size());
    EXPECT_EQ(search[before], "pdfium probe: cwd=Some(\"" + work_dir().string() + "\") exe=Some(\"" +
                                  (app_dir() / "quillon").string() + "\")");

    auto answer = call("references_reprobe_pdfium", json::object());
    EXPECT_EQ(answer.ok, c.reprobe != kNotFound);
    EXPECT_EQ(answer.value(), c.reprobe);
  }
}

TEST_F(PdfiumLoaderTest, ALibraryRemovedAfterTheSearchFailsToBindUntilAReprobe) {
  with_pdfium();
  auto paper = pdf("paper.pdf", sample_paper(1));
  ASSERT_TRUE(pdfium_available());
  ASSERT_TRUE(pdfium_bindings().ok());
  std::filesystem::remove(app_dir() / "pdfium.dll");

  auto bound = pdfium_bindings();
  ASSERT_FALSE(bound.ok());
  EXPECT_THAT(bound.error(), StartsWith("pdfium bind: "));
  auto text = pdf_extract_text(paper);
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(text->method, "poppler (fallback)");
  EXPECT_THAT(log_lines("references/extract"),
              ::testing::Contains(AllOf(StartsWith("pdfium extract failed (pdfium bind: "),
                                        ::testing::EndsWith("), falling back to poppler"))));

  EXPECT_EQ(call("references_reprobe_pdfium", json::object()).value(), kNotFound);
  EXPECT_FALSE(pdfium_available());
  EXPECT_EQ(pdfium_bindings().error(), "pdfium.dll not available");
}

TEST_F(PdfiumLoaderTest, TheReprobeNeedsASignIn) {
  auth::auth_session_clear();
  EXPECT_EQ(call("references_reprobe_pdfium", json::object()).value(), "Not authenticated");
}

// Runs only inside the child that the next test starts with the stand-in on
// LD_LIBRARY_PATH as "libpdfium.so" (the loader reads it at process start).
TEST_F(PdfiumLoaderTest, SystemLibraryChild) {
  if (!std::getenv("QUILLON_PDFIUM_SYSTEM_CHILD")) GTEST_SKIP() << "started by SystemLibraryOnlyIsFound";
  EXPECT_TRUE(pdfium_available());
  EXPECT_THAT(log_lines("references/extract"), ::testing::Contains("pdfium loaded from system library path"));
  EXPECT_EQ(call("references_reprobe_pdfium", json::object()).value(), "pdfium loaded from system library path");
  auto text = pdf_extract_text(pdf("paper.pdf", sample_paper(2)));
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(text->method, "pdfium");
  EXPECT_EQ(text->page_count, 2u);
}

TEST(PdfiumSystemLibrary, SystemLibraryOnlyIsFound) {
  quillon::testing::TempDir lib;
  std::filesystem::copy_file(kStandIn, lib.path() / "libpdfium.so");
  quillon::testing::expect_child_test_passes("PdfiumLoaderTest.SystemLibraryChild",
                                             {{"QUILLON_PDFIUM_SYSTEM_CHILD", "1"}, {"LD_LIBRARY_PATH", lib.path().string()}});
}

#ifdef QUILLON_PDFIUM_SHIPPED
bool poppler_mapped() {
  return quillon::testing::read_file("/proc/self/maps").find("libpoppler") != std::string::npos;
}

// Runs only inside the child that the next test starts: a process in which
// poppler has never been loaded.
TEST_F(PdfiumLoaderTest, ShippedLibraryChild) {
  if (!std::getenv("QUILLON_PDFIUM_SHIPPED_CHILD")) GTEST_SKIP() << "started by BindingLoadsNoPoppler";
  ASSERT_FALSE(poppler_mapped());
  const auto paper = pdf("paper.pdf", sample_paper(2));
  // Without its poppler half the library binds and opens no document.
  {
    quillon::testing::TempDir alone;
    place(QUILLON_PDFIUM_SHIPPED, alone.path() / "libpdfium.so");
    auto bound = pdfium_bind_file(alone.path() / "libpdfium.so");
    ASSERT_TRUE(bound.ok()) << bound.error();
    (*bound)->initialise();
    EXPECT_EQ((*bound)->api().FPDF_LoadDocument(paper.c_str(), nullptr), nullptr);
    EXPECT_EQ((*bound)->last_error(), "unknown error");
  }
  // Beside it, binding loads no poppler; the first call does, and answers.
  quillon::testing::TempDir pair;
  place(QUILLON_PDFIUM_SHIPPED, pair.path() / "libpdfium.so");
  place(QUILLON_PDFIUM_SHIPPED_POPPLER, pair.path() / std::filesystem::path(QUILLON_PDFIUM_SHIPPED_POPPLER).filename());
  auto bound = pdfium_bind_file(pair.path() / "libpdfium.so");
  ASSERT_TRUE(bound.ok()) << bound.error();
  EXPECT_FALSE(poppler_mapped());
  (*bound)->initialise();
  EXPECT_TRUE(poppler_mapped());
  const auto& api = (*bound)->api();
  void* doc = api.FPDF_LoadDocument(paper.c_str(), nullptr);
  ASSERT_NE(doc, nullptr) << (*bound)->last_error();
  EXPECT_EQ(api.FPDF_GetPageCount(doc), 2);
  api.FPDF_CloseDocument(doc);
  EXPECT_EQ(api.FPDF_LoadDocument((pair.path() / "missing.pdf").c_str(), nullptr), nullptr);
  EXPECT_EQ((*bound)->last_error(), "file not found or could not be opened");
}

TEST(PdfiumShippedLibrary, BindingLoadsNoPoppler) {
  quillon::testing::expect_child_test_passes("PdfiumLoaderTest.ShippedLibraryChild", {{"QUILLON_PDFIUM_SHIPPED_CHILD", "1"}});
}
#endif

}  // namespace
}  // namespace quillon::references::testing

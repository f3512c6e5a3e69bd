// Reading a PDF on both paths: the text of a 20-page paper (extraction with
// all its text steps), through the PDFium stand-in and through poppler alone,
// target under 300 ms; and the first-page thumbnail of that paper (open,
// render, composite, JPEG, atomic write), target under 60 ms. The paper is
// written with qpdf before the runs; the stand-in the program ships lies
// beside a made-up program folder.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bench_target.h"

#include "core/posix_env.h"
#include "references/extract/pdf_text.h"
#include "references/extract/pdfium_locate.h"
#include "references/thumbnail/thumbnail.h"
#include "support/pdfium/test_pdf.h"
#include "support/temp_dir.h"

namespace {

using namespace quillon;
namespace fs = std::filesystem;

struct Setup {
  testing::TempDir dir;
  fs::path paper;
  fs::path app;
  Setup() {
    quillon::core::set_env(std::make_shared<quillon::core::PosixEnv>(quillon::core::DataRoot{dir.path() / "root", dir.path() / "root"}));
    paper = dir.path() / "paper.pdf";
    references::testing::write_test_pdf(paper, references::testing::sample_paper(20));
    app = dir.path() / "app";
    fs::create_directories(app);
    fs::copy_file(QUILLON_PDFIUM_STAND_IN, app / "pdfium.dll");
#ifdef QUILLON_PDFIUM_STAND_IN_POPPLER
    fs::copy_file(QUILLON_PDFIUM_STAND_IN_POPPLER, app / fs::path(QUILLON_PDFIUM_STAND_IN_POPPLER).filename());
#endif
  }
  // PDFium found beside the program, or found nowhere.
  void use_pdfium(bool with) {
    references::pdfium_set_search_places_for_testing(
        references::PdfiumSearchPlaces{(with ? app : dir.path() / "nowhere") / "quillon", dir.path() / "nowhere"});
    references::pdfium_reset_for_testing();
  }
};

Setup& setup() {
  static Setup* s = new Setup;
  return *s;
}

void BM_TextOf20Pages(benchmark::State& state) {
  const bool with = state.range(0) == 1;
  setup().use_pdfium(with);
  for (auto _ : state) {
    auto text = references::pdf_extract_text(setup().paper);
    if (!text || text->method != (with ? "pdfium" : "poppler")) {
      state.SkipWithError("extraction failed or took the wrong path");
      break;
    }
    benchmark::DoNotOptimize(text->plain_text.data());
  }
  state.SetLabel(with ? "pdfium (stand-in)" : "poppler");
}
BENCHMARK(BM_TextOf20Pages)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Thumbnail(benchmark::State& state) {
  setup().use_pdfium(true);
  const std::string key(64, 'e');
  std::vector<double> ms;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    auto made = references::references_render_thumbnail(key, setup().paper);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    if (!made) {
      state.SkipWithError(made.error().c_str());
      break;
    }
  }
  bench::Targets t;
  t.label = "500 px wide, first page of 20, pdfium (stand-in)";
  t.below(state, "p50_ms", bench::quantile(ms, 0.5), 60.0, "ms");
}
BENCHMARK(BM_Thumbnail)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();

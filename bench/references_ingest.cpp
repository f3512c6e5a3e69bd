// Ingest throughput: one-page PDFs per second through the whole pipeline
// (digest, duplicate test, stored copy, document information and text,
// Crossref by DOI against the stand-in on loopback, the database write and
// the thumbnail through the PDFium stand-in the program ships), with a clock
// whose waits end at once so the deliberate pauses do not count, on one core
// (the process is bound to one CPU). Target: 20 per second, counted until
// the last thumbnail is written (the thumbnail is queued and rendered beside
// the ingest, which it no longer holds).
// Each iteration ingests a PDF the library has not seen; the PDFs are
// written with qpdf before the runs. A second run goes without PDFium
// (poppler's text, no document information, no thumbnail), to tell the
// pipeline's own cost from the rendering's.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <chrono>

#include "bench_target.h"

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/posix_env.h"
#include "references/crossref/crossref_config.h"
#include "references/extract/pdfium_locate.h"
#include "references/ingest/ingest.h"
#include "references/thumbnail/thumbnail_queue.h"
#include "references/storage/connection.h"
#include "support/crossref/crossref_stand_in.h"
#include "support/instant_clock.h"
#include "support/pdfium/test_pdf.h"
#include "support/temp_dir.h"

namespace {

using namespace quillon;
namespace fs = std::filesystem;

constexpr int kPapers = 300;  // per run

struct Setup {
  testing::TempDir dir;
  testing::CrossrefStandIn crossref;
  std::vector<fs::path> pdfs;
  Setup() {
    quillon::core::set_env(std::make_shared<quillon::core::PosixEnv>(quillon::core::DataRoot{dir.path() / "root", dir.path() / "root"}));
    fs::create_directories(dir.path() / "root" / "quillex");
    testing::write_file(dir.path() / "root" / "quillex" / "crossref.json",
                        nlohmann::json{{"baseUrl", crossref.base_url()}}.dump());
    references::crossref_config_reset_for_testing();
    fs::create_directories(dir.path() / "app");
    fs::copy_file(QUILLON_PDFIUM_STAND_IN, dir.path() / "app" / "pdfium.dll");
#ifdef QUILLON_PDFIUM_STAND_IN_POPPLER
    fs::copy_file(QUILLON_PDFIUM_STAND_IN_POPPLER, dir.path() / "app" / fs::path(QUILLON_PDFIUM_STAND_IN_POPPLER).filename());
#endif
    core::set_clock(std::make_shared<testing::InstantClock>(std::chrono::system_clock::now()));
    for (int i = 0; i < 2 * kPapers; ++i) {
      const std::string doi = fmt::format("10.5555/bench.{}", i);
      crossref.add_work({.doi = doi,
                         .title = fmt::format("Benchmark paper number {}", i),
                         .authors = {{"Ada", "Lovelace"}, {"Alan", "Turing"}},
                         .journal = "Journal of Benchmarks",
                         .year = 2020,
                         .subjects = {"Computer Science"},
                         .cited_dois = {"10.1/a", "10.1/b", "10.1/c"}});
      references::testing::TestPdf pdf;
      references::testing::TestPage page;
      page.lines = {fmt::format("Benchmark paper number {}", i), "A. Lovelace1, A. Turing2, C. Babbage3",
                    "doi: " + doi, "Abstract", "We measure how fast papers enter the library."};
      for (int k = 0; k < 30; ++k) page.lines.push_back(fmt::format("Line {} of paper {} in plain prose.", k, i));
      pdf.pages.push_back(page);
      pdfs.push_back(dir.path() / fmt::format("paper-{}.pdf", i));
      references::testing::write_test_pdf(pdfs.back(), pdf);
    }
  }
  // PDFium found beside the program, or found nowhere.
  void use_pdfium(bool with) {
    references::pdfium_set_search_places_for_testing(references::PdfiumSearchPlaces{
        (with ? dir.path() / "app" : dir.path() / "nowhere") / "quillon", dir.path() / "nowhere"});
    references::pdfium_reset_for_testing();
  }
};

Setup& setup() {
  static Setup* s = new Setup;
  return *s;
}

void BM_IngestOnePagePdf(benchmark::State& state) {
  Setup& s = setup();
  const bool with = state.range(0) == 1;
  s.use_pdfium(with);
  size_t next = with ? 0 : kPapers;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (next == (with ? kPapers : 2 * kPapers)) {
      state.SkipWithError("ran out of new PDFs");
      break;
    }
    auto r = references::references_ingest_file(s.pdfs[next++].string());
    if (!r || r->duplicate) {
      state.SkipWithError(r ? "a duplicate" : r.error().c_str());
      break;
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  references::references_thumbnail_queue_wait_idle();
  const double all_done = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  state.counters["thumbnails_done_s"] = all_done;
  state.SetItemsProcessed(state.iterations());
  if (with) {
    bench::Targets t;
    t.label = "pdfium (stand-in) with thumbnails, one core";
    t.above(state, "pdfs_per_s", static_cast<double>(state.iterations()) / all_done, 20.0, "/s");
    state.counters["ingest_ms_per_pdf"] = 1000.0 * seconds / static_cast<double>(state.iterations());
  } else {
    state.SetLabel("poppler, no thumbnails");
  }
}
BENCHMARK(BM_IngestOnePagePdf)->Arg(1)->Arg(0)->Iterations(kPapers)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // One core: the ingest, the thumbnail queue and the Crossref stand-in share it.
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu() < 0 ? 0 : sched_getcpu(), &one);
  (void)sched_setaffinity(0, sizeof one, &one);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

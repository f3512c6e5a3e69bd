// Compiling a note end to end as the compile command does it: the Markdown
// file, a 20-page HTML document printed to PDF by a headless Chromium
// (started, driven over DevTools and ended for each compile) and the Word
// file through Pandoc. Target: the median compile under 3 s; the fastest is
// printed beside it.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_target.h"

#include "app/current_user.h"
#include "app/data_folder.h"
#include "core/posix_env.h"
#include "notes/compile/compile_note.h"

namespace {

namespace fs = std::filesystem;
using namespace quillon;

constexpr int kPages = 20;
// About one A4 page of 11pt text.
constexpr int kParagraphsPerPage = 6;

std::string paragraph(int i) {
  std::string p = "Paragraph " + std::to_string(i) + ". ";
  while (p.size() < 600) p += "The river runs past the mill and on toward the sea, slower in the summer. ";
  return p;
}

void BM_CompileTwentyPages(benchmark::State& state) {
  const fs::path root = fs::temp_directory_path() / ("quillon-bench-compile-" + std::to_string(::getpid()));
  fs::create_directories(root / "out");
  core::set_env(std::make_shared<core::PosixEnv>(core::DataRoot{root, root}));
  app::set_current_user_provider([] { return std::optional<std::string>("bench-user"); });
  fs::create_directories(app::app_data_dir());
  std::string md = "# Twenty pages\n\n", body;
  for (int i = 0; i < kPages * kParagraphsPerPage; ++i) {
    if (i % kParagraphsPerPage == 0) {
      md += "## Page " + std::to_string(i / kParagraphsPerPage + 1) + "\n\n";
      body += "<h2>Page " + std::to_string(i / kParagraphsPerPage + 1) + "</h2>\n";
    }
    md += paragraph(i) + "\n\n";
    body += "<p>" + paragraph(i) + "</p>\n";
  }
  const std::string html = "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><style>@page { size: A4; "
                           "margin: 25mm 22mm 25mm 22mm; } body { font-size: 11pt; line-height: 1.55; }</style>"
                           "</head><body>" + body + "</body></html>";
  const auto options = notes::compile::compile_options();
  std::vector<double> seconds;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto r = notes::compile::compile_note((root / "out" / "note.md").string(), md, html, {}, options);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count());
    seconds.push_back(took.count());
    if (!r) state.SkipWithError(r.error().c_str());
    else if (!r->docxPath) state.SkipWithError("no Word file: is Pandoc installed?");
  }
  bench::Targets t;
  state.counters["min_s"] = bench::quantile(seconds, 0);
  t.below(state, "median_s", bench::quantile(seconds, 0.5), 3.0, "s");
  std::error_code ec;
  fs::remove_all(root, ec);
}
BENCHMARK(BM_CompileTwentyPages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();

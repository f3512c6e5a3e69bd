// The memory a large text costs the built program, and gives back.
//
// Large expansions: four `expand_snippet` calls with 4 MiB of text each (words,
// so each one is pasted), the focused field emptied after each; the resident
// memory once the program is idle again (the pasteboard restored, 2 s after the
// last one) against the resident memory before the first, after one short
// expansion (target: within 2×), and the highest resident memory on the way
// (VmHWM).
//
// Large import: `import_snippets_json` of a 100 MiB file, which is refused by
// its size, and of a file just under the cap of a large text, which is taken;
// the highest resident memory above the idle program for each, and the
// resident memory after the second (target for the 100 MiB import: its peak
// within 16 MiB of the idle program's).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "bench_target.h"
#include "core/input_text.h"
#include "local_backend/local_backend.h"
#include "support/page_client.h"
#include "support/program.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;
using namespace quillon;
namespace fs = std::filesystem;

constexpr size_t kExpansionBytes = size_t{4} << 20;
constexpr int kExpansions = 4;
constexpr auto kIdleAfter = std::chrono::seconds(2);

// A /proc/<pid>/status figure in KiB ("VmRSS", "VmHWM"), -1 when unknown.
long status_kib(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  return -1;
}
double mib(long kib) { return static_cast<double>(kib) / 1024.0; }

// Resets the peak that VmHWM reports to the resident memory now.
void reset_peak(pid_t pid) { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }

// Words of ordinary length up to `bytes`.
std::string words(size_t bytes) {
  std::string out;
  out.reserve(bytes);
  while (out.size() + 6 <= bytes) out += "words ";
  out.resize(bytes, 'x');
  return out;
}

// The program, signed in to a local backend, with an application in front.
struct Running {
  testing::TempDir root, backend_dir;
  std::unique_ptr<local_backend::LocalBackend> backend;
  std::unique_ptr<testing::Program> program;
  testing::Endpoint endpoint;

  std::string start() {
    auto b = local_backend::LocalBackend::start({backend_dir.path(), 0, std::nullopt});
    if (!b.ok() || !(*b)->store().add_user("bench@example.com", "pw").ok()) return "local backend did not start";
    backend = std::move(*b);
    fs::create_directories(root.path() / "quillex");
    testing::write_file(root.path() / "quillex" / "backend.json",
                        json{{"url", backend->url()}, {"anonKey", "anon-bench"}}.dump());
    program = std::make_unique<testing::Program>(root.path());
    if (!program->wait_ready()) return "program did not become ready";
    endpoint = testing::endpoint_of(program->main_window_url());
    if (testing::call(endpoint, "auth_login", R"({"email":"bench@example.com","password":"pw"})").status != 200)
      return "sign-in failed";
    program->control("/apps", {{"bundleId", "com.example.editor"}, {"name", "Editor"}});
    return "";
  }
  void stop() {
    program->control("/exit", {{"code", 0}});
    program->wait_exit();
  }
  size_t expansions_done() const {
    const std::string log = program->session_log_text();
    size_t n = 0;
    for (size_t at = log.find("done src=ipc"); at != std::string::npos; at = log.find("done src=ipc", at + 1)) ++n;
    return n;
  }
};

void BM_LargeExpansions(benchmark::State& state) {
  for (auto _ : state) {
    Running r;
    if (auto failed = r.start(); !failed.empty()) {
      state.SkipWithError(failed.c_str());
      return;
    }
    auto made = testing::call(r.endpoint, "create_snippet",
                              json{{"snippet", {{"name", "big"}, {"abbreviation", "bg"}, {"content", "c"},
                                                {"tags", json::array()}}}}
                                  .dump());
    const std::string id = json::parse(made.body, nullptr, false).value("id", "");
    // One expansion, the field emptied after it; false when it did not end.
    auto expand = [&](const std::string& text) {
      const size_t done = r.expansions_done();
      const auto body = json{{"snippetId", id}, {"content", text}, {"charsToDelete", 0}}.dump();
      if (testing::call(r.endpoint, "expand_snippet", body).status != 200) return false;
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (r.expansions_done() <= done && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      r.program->control("/keys", {{"keys", {{{"key", "a"}, {"modifiers", {"cmd"}}}, {{"key", "Backspace"}}}}});
      return r.expansions_done() > done;
    };
    // A short expansion first: the code of the whole road is paged in before
    // the figure "before" is taken, so the figures compare the texts' memory.
    if (!expand("warm up words")) {
      state.SkipWithError("the first expansion did not end");
      return;
    }
    std::this_thread::sleep_for(kIdleAfter);
    const pid_t pid = r.program->pid();
    const long before = status_kib(pid, "VmRSS");
    reset_peak(pid);
    const std::string text = words(kExpansionBytes);
    for (int i = 0; i < kExpansions; ++i) {
      if (!expand(text)) {
        state.SkipWithError("a large expansion did not end");
        return;
      }
    }
    std::this_thread::sleep_for(kIdleAfter);
    const long after = status_kib(pid, "VmRSS"), peak = status_kib(pid, "VmHWM");
    r.stop();
    bench::Targets t;
    state.counters["rss_before_mib"] = mib(before);
    state.counters["peak_mib"] = mib(peak);
    t.below(state, "rss_after_mib", mib(after), 2 * mib(before), "MiB");
  }
}
BENCHMARK(BM_LargeExpansions)->Iterations(1)->Unit(benchmark::kSecond);

void BM_LargeImport(benchmark::State& state) {
  for (auto _ : state) {
    Running r;
    if (auto failed = r.start(); !failed.empty()) {
      state.SkipWithError(failed.c_str());
      return;
    }
    // {"snippets": {"t0": "<text>", ...}}, entries of 1 KiB.
    auto write_import = [](const fs::path& path, size_t bytes) {
      std::ofstream out(path);
      out << "{\"snippets\": {";
      const std::string value(1000, 'v');
      size_t written = 14;
      for (size_t i = 0; written + value.size() + 32 < bytes; ++i) {
        const std::string entry = (i ? ",\"t" : "\"t") + std::to_string(i) + "\": \"" + value + "\"";
        out << entry;
        written += entry.size();
      }
      out << "}}";
    };
    const fs::path huge = r.root.path() / "huge.json", at_cap = r.root.path() / "at_cap.json";
    write_import(huge, size_t{100} << 20);
    write_import(at_cap, core::kMaxTextBytes - 4096);
    std::this_thread::sleep_for(kIdleAfter);
    const pid_t pid = r.program->pid();
    const long idle = status_kib(pid, "VmRSS");

    reset_peak(pid);
    auto refused = testing::call(r.endpoint, "import_snippets_json", json{{"filePath", huge.string()}}.dump());
    const long huge_peak = status_kib(pid, "VmHWM");
    if (refused.status == 200) state.SkipWithError("the 100 MiB import was taken");

    reset_peak(pid);
    auto taken = testing::call(r.endpoint, "import_snippets_json", json{{"filePath", at_cap.string()}}.dump());
    const long cap_peak = status_kib(pid, "VmHWM");
    std::this_thread::sleep_for(kIdleAfter);
    const long after = status_kib(pid, "VmRSS");
    r.stop();
    if (taken.status != 200) state.SkipWithError(("the import at the cap failed: " + taken.body).c_str());
    bench::Targets t;
    state.counters["rss_idle_mib"] = mib(idle);
    state.counters["at_cap_peak_above_idle_mib"] = mib(cap_peak - idle);
    state.counters["rss_after_at_cap_mib"] = mib(after);
    t.below(state, "huge_peak_above_idle_mib", mib(huge_peak - idle), 16, "MiB");
  }
}
BENCHMARK(BM_LargeImport)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

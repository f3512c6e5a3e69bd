// Text expansion end to end on the built program: from the host keyboard's
// posting of the delimiter keystroke of a typed trigger to the focused
// field's taking the snippet's text, minus the deliberate waits of the job
// and the paste pipeline. Both moments are the host's own (the machine's
// monotonic clock, answered by /keys and /state), so the control requests
// and the polling that drive the bench stay out of the figure. The bench
// looks only once the text is due and some milliseconds more: a look is a
// request that the host's control server answers on threads of the program's
// own process, and looks made while the text is being delivered took
// processors from the threads delivering it.
// Median and 99th percentile over 200 expansions (target: under 1 ms and
// under 3 ms on an idle machine). The job's waits keep to their schedule: a
// sleep's lateness is taken from the next ones. Each expansion starts from a
// quiet program: the next trigger is typed once the previous job has ended its
// input hold (the held release of its delimiter was replayed), so the keys
// that prepare it are not held and replayed behind that job (keys typed during
// an expansion have a bench of their own). Beside the figures it prints
// the program's own trace of the expansions (the session log's "done" lines):
// the median of each phase, of the time from the key's receipt to the check's
// choice (t0), and of the whole job (took). The machine is a virtual one on a
// shared host: beside the figures it prints the processor time the host took
// from it during the run (`steal_ticks`, /proc/stat, 1/100 s summed over the
// processors); every sample counts in the figures either way.
// EXPANSION_E2E_SAMPLES names a file that gets one line per sample, for
// lining the samples up with a trace of the scheduler: the host's two moments
// (ns of the monotonic clock), the figure, and the steal ticks of each
// processor from before the sample's first key to after its text was seen.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_target.h"
#include "expansion/expansion_jobs.h"
#include "local_backend/local_backend.h"
#include "expansion/delivery/paste_services.h"
#include "support/page_client.h"
#include "support/program.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
using namespace quillon;

constexpr int kExpansions = 200;
constexpr char kText[] = "The quick brown fox";
// How long after the deliberate waits the bench first looks for the text: well
// past the target, so the looks never compete with a delivery inside it.
constexpr auto kFirstLookAfterWaits = std::chrono::milliseconds(10);

// Waits the job and the paste pipeline make on purpose: the delimiter
// reaching the application, the settle after Backspace, the pasteboard
// read-back and the settle before Command-V.
constexpr auto kDeliberate = expansion::kJobSettleDelay + expansion::kSettleAfterDelete + expansion::kReadBackWait +
                             expansion::kSettleBeforePaste;

// "label:ms,label:ms" fields of a trace line, added to the samples by label.
void add_fields(std::string_view list, const std::string& prefix, std::map<std::string, std::vector<double>>& out) {
  std::stringstream in{std::string(list)};
  for (std::string item; std::getline(in, item, ',');) {
    auto colon = item.find(':');
    if (colon == std::string::npos) continue;
    out[prefix + item.substr(0, colon)].push_back(std::strtod(item.c_str() + colon + 1, nullptr));
  }
}

// The inputs the program held during deliveries and replayed after them, by
// its "replayed <n> held input(s)" lines.
size_t replayed_inputs(const std::string& log) {
  constexpr std::string_view kReplayed = "[input] replayed ";
  size_t total = 0;
  for (size_t at = log.find(kReplayed); at != std::string::npos; at = log.find(kReplayed, at + 1))
    total += std::strtoul(log.c_str() + at + kReplayed.size(), nullptr, 10);
  return total;
}

// Steal ticks (the host's processor time taken from this virtual machine) of
// each processor so far, by /proc/stat's "cpuN" lines; empty where there is
// no such file.
std::vector<uint64_t> steal_ticks_per_cpu() {
  std::vector<uint64_t> out;
  std::ifstream in("/proc/stat");
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("cpu") || line.size() < 4 || line[3] < '0' || line[3] > '9') continue;
    std::stringstream fields(line);
    std::string name;
    uint64_t v = 0, steal = 0;
    fields >> name;
    for (int i = 0; i < 8 && fields >> v; ++i) steal = v;  // user nice system idle iowait irq softirq steal
    out.push_back(steal);
  }
  return out;
}

// The medians of the program's trace of its automatic expansions.
void print_trace_breakdown(const std::string& log) {
  std::map<std::string, std::vector<double>> fields;
  std::stringstream in(log);
  double slowest = -1;
  std::string slowest_phases;
  for (std::string line; std::getline(in, line);) {
    if (line.find("done src=auto") == std::string::npos) continue;
    std::stringstream words(line);
    double took = 0;
    std::string phases;
    for (std::string w; words >> w;) {
      if (w.starts_with("took_ms=")) fields["took"].push_back(took = std::strtod(w.c_str() + 8, nullptr));
      else if (w.starts_with("phases=")) add_fields(phases = w.substr(7), "", fields);
      else if (w.starts_with("pre=")) add_fields(std::string_view(w).substr(4), "pre.", fields);
    }
    if (took > slowest) {
      slowest = took;
      slowest_phases = phases;
    }
  }
  if (fields.empty()) return;
  std::string text = "program trace, medians in ms over " + std::to_string(fields["took"].size()) + " expansions:";
  char part[96];
  for (auto& [label, samples] : fields) {
    std::snprintf(part, sizeof part, " %s %.2f", label.c_str(), bench::quantile(samples, 0.5));
    text += part;
  }
  std::printf("%s\nslowest job %.1f ms: %s\n", text.c_str(), slowest, slowest_phases.c_str());
}

void BM_DelimiterToExpandedText(benchmark::State& state) {
  testing::TempDir root, backend_dir;
  auto backend = local_backend::LocalBackend::start({backend_dir.path(), 0, std::nullopt});
  if (!backend.ok() || !(*backend)->store().add_user("bench@example.com", "pw").ok()) {
    state.SkipWithError("local backend did not start");
    return;
  }
  std::filesystem::create_directories(root.path() / "quillex");
  testing::write_file(root.path() / "quillex" / "backend.json",
                      json{{"url", (*backend)->url()}, {"anonKey", "anon-bench"}}.dump());
  testing::Program p(root.path());
  if (!p.wait_ready()) {
    state.SkipWithError("program did not become ready");
    return;
  }
  auto e = testing::endpoint_of(p.main_window_url());
  testing::call(e, "auth_login", R"({"email":"bench@example.com","password":"pw"})");
  testing::call(e, "create_snippet",
                json{{"snippet", {{"name", "b"}, {"abbreviation", "bx"}, {"content", kText}, {"tags", json::array()}}}}
                    .dump());
  p.control("/apps", {{"bundleId", "com.example.editor"}, {"name", "Editor"}});

  auto ms_above_waits = [](Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d - kDeliberate).count();
  };
  std::vector<double> samples;
  std::unique_ptr<std::ofstream> sample_file;
  if (const char* path = std::getenv("EXPANSION_E2E_SAMPLES")) sample_file = std::make_unique<std::ofstream>(path);
  const auto steal_at_start = steal_ticks_per_cpu();
  size_t replayed = replayed_inputs(p.session_log_text());
  for (auto _ : state) {
    const auto steal_before = sample_file ? steal_ticks_per_cpu() : std::vector<uint64_t>{};
    p.control("/keys", {{"keys", {{{"key", "a"}, {"modifiers", {"cmd"}}}, {{"key", "Backspace"}}}}});
    p.control("/keys", {{"text", "bx"}});
    const auto asked = Clock::now();
    auto posted = p.control("/keys", {{"text", " "}})["postedAt"];
    if (!posted.is_number_integer()) {
      state.SkipWithError("the delimiter was not posted");
      break;
    }
    const Clock::time_point t0{std::chrono::nanoseconds(posted.get<int64_t>())};
    // The text arrives once the deliberate waits are over; the looks start
    // later (see kFirstLookAfterWaits) and leave the processor to the
    // program in between.
    std::this_thread::sleep_until(t0 + kDeliberate + kFirstLookAfterWaits);
    json focused;
    while (Clock::now() - asked < std::chrono::seconds(5)) {
      focused = p.state()["focused"];
      if (focused.is_object() && focused["text"] == kText) break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!focused.is_object() || focused["text"] != kText || !focused["textChangedAt"].is_number_integer()) {
      state.SkipWithError("the expansion did not arrive");
      break;
    }
    const Clock::time_point t1{std::chrono::nanoseconds(focused["textChangedAt"].get<int64_t>())};
    double ms = ms_above_waits(t1 - t0);
    samples.push_back(ms);
    if (sample_file) {
      *sample_file << posted.get<int64_t>() << ' ' << focused["textChangedAt"].get<int64_t>() << ' ' << ms;
      const auto steal_after = steal_ticks_per_cpu();
      for (size_t i = 0; i < steal_after.size() && i < steal_before.size(); ++i)
        *sample_file << ' ' << steal_after[i] - steal_before[i];
      *sample_file << '\n';
    }
    state.SetIterationTime(ms / 1000.0);
    // The delimiter's release was held by the expansion's input hold: once
    // it has been replayed, the job is over (bounded, should a release not
    // have been held).
    const auto quiet_limit = Clock::now() + std::chrono::milliseconds(100);
    for (size_t now = replayed_inputs(p.session_log_text());; now = replayed_inputs(p.session_log_text())) {
      if (now > replayed || Clock::now() > quiet_limit) {
        replayed = now;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  }
  p.control("/exit", {{"code", 0}});
  p.wait_exit();
  print_trace_breakdown(p.session_log_text());
  if (samples.empty()) return;
  bench::Targets t;
  t.below(state, "median_ms", bench::quantile(samples, 0.5), 1.0, "ms");
  t.below(state, "p99_ms", bench::quantile(samples, 0.99), 3.0, "ms");
  state.counters["max_ms"] = *std::max_element(samples.begin(), samples.end());
  const auto steal_at_end = steal_ticks_per_cpu();
  uint64_t steal = 0;
  for (size_t i = 0; i < steal_at_end.size() && i < steal_at_start.size(); ++i) steal += steal_at_end[i] - steal_at_start[i];
  state.counters["steal_ticks"] = static_cast<double>(steal);
}
BENCHMARK(BM_DelimiterToExpandedText)->UseManualTime()->Iterations(kExpansions)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

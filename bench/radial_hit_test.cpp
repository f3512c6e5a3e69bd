// The radial menu's hit test, run by the router on every pointer move while
// the menu is shown: one call on a shown menu of eight items (two of them
// split), the pointer walking round the ring. Targets: under 1 µs per call,
// and no allocation (counted by this program's operator new).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>

#include "bench_target.h"
#include "radial_menu/radial_menu.h"
#include "settings/settings.h"

namespace {

std::atomic<uint64_t> g_allocations{0};

}  // namespace

// The replaced operators pair malloc with free; GCC cannot see that the
// two replacements belong together.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace quillon;

namespace {

radial_menu::RadialPorts bench_ports() {
  auto s = std::make_shared<settings::Settings>();
  s->notesEnabled = true;
  s->radialMenuShowOpenNotes = s->radialMenuShowNewNote = true;
  s->didivovuvEnabled = s->didivovuvHotswapsEnabled = true;
  radial_menu::RadialPorts p;
  p.settings = [s]() -> core::Result<radial_menu::RadialPorts::SettingsRef> {
    return radial_menu::RadialPorts::SettingsRef(s);
  };
  p.window_find = p.window_ensure = [] { return true; };
  p.hook = [](const std::string&, const nlohmann::json&) {};
  p.post = [](std::function<void()> job) { job(); };
  return p;
}

void BM_RadialHitTest(benchmark::State& state) {
  radial_menu::RadialMenu menu(bench_ports());
  menu.show(1000, 600);
  double a = 0;
  const double r = 0.3 * menu.size();
  const uint64_t before = g_allocations.load();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    a += 0.037;
    menu.hit_test(1000 + std::cos(a) * r, 600 + std::sin(a) * r);
    benchmark::DoNotOptimize(menu.hovered_index());
  }
  const double elapsed_ns =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  const double calls = static_cast<double>(state.iterations());
  const double allocations = static_cast<double>(g_allocations.load() - before) / calls;
  bench::Targets t;
  t.below(state, "mean_us", elapsed_ns / calls / 1000.0, 1.0, "us");
  t.below(state, "allocations_per_call", allocations, 0.001, "");
}
BENCHMARK(BM_RadialHitTest);

}  // namespace

BENCHMARK_MAIN();

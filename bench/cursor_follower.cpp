// The cursor follower: one placement pass over nine tracked windows (layout,
// queued moves and their flush on the main thread), and the CPU time its
// thread takes while the pointer moves for 10 s, beside the same figure for
// an empty 12 ms poll. Targets: under 20 µs a pass and under 1 % of a core.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>
#include <fstream>
#include <string>
#include <thread>

#include "cursor_follower/cursor_follower.h"
#include "platform/host/event_source.h"
#include "platform/macos/main_thread.h"
#include "shell/windows.h"

using namespace quillon;

namespace {

struct Tracked {
  const char* label;
  int32_t y, w, h, order;
  bool above;
};
constexpr Tracked kNine[] = {
    {"capslock-indicator", 10, 14, 13, 0, false},   {"newline-indicator", 10, 14, 12, 5, false},
    {"halfqwerty-indicator", 10, 18, 16, 10, false}, {"quicklaunch-indicator", 10, 32, 16, 15, false},
    {"chain-indicator", 10, 51, 33, 20, false},      {"ai-indicator", 10, 22, 22, 30, false},
    {"tether-indicator", 10, 31, 14, 35, false},     {"tether-transfer", 10, 47, 14, 36, false},
    {"tab-eol-indicator", -2, 38, 14, 0, true},
};

class MainQueue {
 public:
  MainQueue() : thread_([this] { run(); }) {}
  void post(std::function<void()> fn) {
    {
      std::lock_guard g(mu_);
      work_.push_back(std::move(fn));
    }
    cv_.notify_one();
  }

 private:
  void run() {
    for (;;) {
      std::vector<std::function<void()>> batch;
      {
        std::unique_lock lk(mu_);
        cv_.wait(lk, [&] { return !work_.empty(); });
        batch.swap(work_);
      }
      for (auto& fn : batch) fn();
    }
  }
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::function<void()>> work_;
  std::thread thread_;
};

void track_nine() {
  static bool done = false;
  if (done) return;
  done = true;
  // A main thread of the bench's own runs the window moves, as the shell's
  // does in the program.
  static auto* main_queue = new MainQueue;
  platform::macos::main_thread_set_poster([](std::function<void()> fn) {
    main_queue->post(std::move(fn));
    return true;
  });
  for (const auto& t : kNine) {
    shell::WindowBuildSpec spec;
    spec.label = t.label;
    spec.page = std::string(t.label) + ".html";
    (void)shell::window_build(spec);
    cursor_follower::cursor_follower_track(t.label, t.y, t.w, t.h, t.order, t.above);
  }
}

void BM_PlacementPass(benchmark::State& state) {
  track_nine();
  int32_t x = 400;
  for (auto _ : state) {
    cursor_follower::cursor_follower_place(x, 300);
    x = x == 400 ? 401 : 400;
  }
  state.counters["windows"] = static_cast<double>(cursor_follower::cursor_follower_tracked_count());
}
BENCHMARK(BM_PlacementPass)->Unit(benchmark::kMicrosecond);

// Nanoseconds on a CPU of this process's thread with that name
// (/proc/self/task/<tid>/schedstat), -1 when it is not found.
int64_t thread_cpu_ns(const std::string& name) {
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return -1;
  int64_t ns = -1;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const std::string base = std::string("/proc/self/task/") + e->d_name;
    std::ifstream comm(base + "/comm");
    std::string n;
    std::getline(comm, n);
    if (n != name) continue;
    std::ifstream sched(base + "/schedstat");
    sched >> ns;
  }
  closedir(dir);
  return ns;
}

void BM_FollowerThreadWhileMoving(benchmark::State& state) {
  track_nine();
  for (auto _ : state) {
    const int64_t before = thread_cpu_ns("cursor-follower");
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::seconds(10);
    double x = 200;
    // A pointer moving at about 500 points a second, one sample a millisecond.
    while (std::chrono::steady_clock::now() < end) {
      x = x > 1500 ? 200 : x + 0.5;
      platform::host::hid_cursor_set({x, 400});
      cursor_follower::cursor_follower_wake();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int64_t after = thread_cpu_ns("cursor-follower");
    state.counters["thread_cpu_pct"] = before < 0 || after < 0 ? -1 : 100.0 * static_cast<double>(after - before) / 1e9 / secs;
  }
}
BENCHMARK(BM_FollowerThreadWhileMoving)->Iterations(1)->Unit(benchmark::kSecond);

// The floor under the follower's figure: a thread that only sleeps 12 ms at a
// time, as the follower's poll does, measured the same way. On virtual
// machines the timer wake-ups alone can cost about 1 % of a core.
void BM_EmptyPollBaseline(benchmark::State& state) {
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    std::thread t([&] {
      pthread_setname_np(pthread_self(), "empty-poll");
      while (!stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(12));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int64_t before = thread_cpu_ns("empty-poll");
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const int64_t after = thread_cpu_ns("empty-poll");
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stop = true;
    t.join();
    state.counters["thread_cpu_pct"] = before < 0 || after < 0 ? -1 : 100.0 * static_cast<double>(after - before) / 1e9 / secs;
  }
}
BENCHMARK(BM_EmptyPollBaseline)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

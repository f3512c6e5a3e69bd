#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "core/console.h"
#include "core/env.h"
#include "core/first_use.h"
#include "core/generation.h"
#include "core/panic.h"
#include "core/posix_env.h"
#include "core/result.h"
#include "core/set_once.h"
#include "core/stop_signal.h"
#include "core/thread.h"
#include "core/thread_group.h"

using namespace quillon::core;
using namespace std::chrono_literals;

TEST(Result, CarriesValueOrErrorText) {
  Result<int> good = 7;
  Result<int> bad = err("Not authenticated");
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 7);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "Not authenticated");
  EXPECT_EQ(bad.value_or(3), 3);
  Status s = err("Save error: disk full");
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "Save error: disk full");
  EXPECT_TRUE(ok_status().ok());
}

TEST(ManualClock, SleepersWakeOnlyWhenTimePasses) {
  ManualClock clock;
  std::atomic<bool> woke{false};
  std::thread t([&] {
    clock.sleep_for(200ms);
    woke = true;
  });
  ASSERT_TRUE(clock.await_waiters(1));
  clock.advance(199ms);
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(woke);
  clock.advance(1ms);
  t.join();
  EXPECT_TRUE(woke);
}

TEST(ManualClock, TimedWaitTimesOutOnAdvanceAndReturnsEarlyOnPredicate) {
  ManualClock clock;
  std::mutex mu;
  std::condition_variable cv;
  bool flag = false;

  std::atomic<int> result{-1};
  std::thread waiter([&] {
    std::unique_lock lk(mu);
    result = clock.wait_for(lk, cv, 2500ms, [&] { return flag; }) ? 1 : 0;
  });
  ASSERT_TRUE(clock.await_waiters(1));
  clock.advance(2500ms);
  waiter.join();
  EXPECT_EQ(result, 0);

  std::thread waiter2([&] {
    std::unique_lock lk(mu);
    result = clock.wait_for(lk, cv, 2500ms, [&] { return flag; }) ? 1 : 0;
  });
  ASSERT_TRUE(clock.await_waiters(1));
  {
    std::lock_guard g(mu);
    flag = true;
  }
  cv.notify_all();
  waiter2.join();
  EXPECT_EQ(result, 1);
}

// A helper that moves the clock on whenever a thread waits must not move it
// again for a wait that the last advance already ended.
TEST(ManualClock, AWokenSleeperNoLongerCountsAsWaiting) {
  ManualClock clock;
  std::mutex mu;
  std::condition_variable cv;
  std::unique_lock held(mu);  // the waiter cannot return while the test holds this
  std::thread waiter([&] {
    std::unique_lock lk(mu);
    clock.wait_for(lk, cv, 300ms, [] { return false; });
  });
  held.unlock();
  ASSERT_TRUE(clock.await_thread_waiting(waiter.get_id(), 5000ms));
  held.lock();  // the waiter is parked in its short real wait, holding no lock
  clock.advance(300ms);
  EXPECT_FALSE(clock.await_thread_waiting(waiter.get_id(), 0ms)) << "its deadline has passed";
  EXPECT_FALSE(clock.sleeping(waiter.get_id()));
  held.unlock();
  waiter.join();
  EXPECT_EQ(clock.now() - SteadyTime{}, 300ms);
}

TEST(ManualClock, UtcFollowsAdvance) {
  ManualClock clock;
  auto t0 = clock.utc_now();
  auto s0 = clock.now();
  clock.advance(604800s);
  EXPECT_EQ(clock.utc_now() - t0, 604800s);
  EXPECT_EQ(clock.now() - s0, 604800s);
}

namespace {
// Weak references to replaced process-wide objects, read by an exit handler.
using Replaced = std::vector<std::pair<const char*, std::weak_ptr<void>>>;
Replaced* g_replaced = nullptr;
}  // namespace

// Threads that run on while the process exits (the tap thread waits on the
// clock; any thread may print a line or write a file) still use the clock,
// console or environment they picked up before it was replaced: a replaced
// one lives until the process has ended. In a child process, whose exit
// handler is registered before the first replacement, so that it runs after
// the destructors of whatever keeps them.
TEST(ProcessWideDeathTest, AReplacedClockConsoleOrEnvironmentOutlivesTheExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atexit([] {
          for (const auto& [name, weak] : *g_replaced)
            if (weak.expired()) {
              std::fprintf(stderr, "the replaced %s was destroyed at exit\n", name);
              std::_Exit(1);
            }
        });
        g_replaced = new Replaced;
        {
          auto manual = std::make_shared<ManualClock>();
          set_clock(manual);
          set_clock(nullptr);
          g_replaced->emplace_back("clock", manual);
          auto lines = stream_console(stdout, stderr);
          set_console(lines);
          set_console(nullptr);
          g_replaced->emplace_back("console", lines);
          auto files = std::make_shared<PosixEnv>(DataRoot{});
          set_env(files);
          set_env(nullptr);
          g_replaced->emplace_back("environment", files);
        }  // only the keepers of the replaced ones hold them now
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(GenerationCounter, OnlyNewestIsCurrent) {
  GenerationCounter g;
  auto a = g.next();
  auto b = g.next();
  EXPECT_FALSE(g.is_current(a));
  EXPECT_TRUE(g.is_current(b));
}

TEST(SetOnce, SecondSetIsRefused) {
  SetOnce<std::string> cell;
  EXPECT_EQ(cell.get(), nullptr);
  EXPECT_TRUE(cell.set("first"));
  EXPECT_FALSE(cell.set("second"));
  EXPECT_EQ(*cell.get(), "first");
}

TEST(FirstUse, ConcurrentFirstAccessRunsCreatorOnce) {
  std::atomic<int> runs{0};
  FirstUse<std::vector<int>> value([&] {
    ++runs;
    std::this_thread::sleep_for(20ms);
    return std::vector<int>{1, 2, 3};
  });
  std::vector<std::thread> threads;
  std::vector<std::vector<int>*> seen(8);
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = &value.get(); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(runs, 1);
  for (auto* p : seen) EXPECT_EQ(p, seen[0]);
  EXPECT_EQ(seen[0]->size(), 3u);
}

TEST(Thread, NamedThreadGetsItsNameAndStack) {
  std::string name;
  size_t stack = 0;
  auto t = spawn_thread("mac-tap-dispatch", 8 * 1024 * 1024, [&] {
    name = current_thread_name();
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
  });
  ASSERT_TRUE(t.ok());
  t->join();
  EXPECT_EQ(name, "mac-tap-dispatc");  // the kernel keeps 15 bytes
  EXPECT_GE(stack, 8u * 1024 * 1024);
}

TEST(Thread, FailureToStartIsAnError) {
  auto t = spawn_thread("huge", size_t(1) << 62, [] {});
  EXPECT_FALSE(t.ok());
  EXPECT_FALSE(t.error().empty());
}

TEST(ThreadGroup, ABoundedWaitReportsABusyThreadAndTheGroupStillOwnsIt) {
  ThreadGroup group("grp");
  std::promise<void> release;
  auto gate = release.get_future().share();
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  std::string name;
  ASSERT_TRUE(group.spawn_named("named-one", [gate, token = std::move(token), &name] {
    name = current_thread_name();
    gate.wait();
  }).ok());
  EXPECT_FALSE(group.wait_idle_for(50ms));
  EXPECT_EQ(group.running(), 1u);
  release.set_value();
  EXPECT_TRUE(group.wait_idle_for(10s));
  EXPECT_TRUE(group.idle());
  EXPECT_EQ(name, "named-one");
  // The thread's captures are gone once the group counts it as ended.
  EXPECT_TRUE(watch.expired());
}

// A stop request ends the sleeps and timed waits of the group's threads at
// once, on the real clock and on a manual one that never moves, and a thread
// the group starts afterwards sees it too.
TEST(ThreadGroup, AStopRequestEndsItsThreadsSleepsAndTimedWaits) {
  for (bool manual : {false, true}) {
    SCOPED_TRACE(manual ? "manual clock" : "real clock");
    auto manual_clock = std::make_shared<ManualClock>();
    std::shared_ptr<Clock> clock = manual ? std::shared_ptr<Clock>(manual_clock) : std::make_shared<RealClock>();
    ThreadGroup group("stoppable");
    std::atomic<int> woken{0};
    std::mutex mu;
    std::condition_variable cv;
    ASSERT_TRUE(group.spawn([&] {
      clock->sleep_for(24h);
      if (stop_requested()) ++woken;
    }).ok());
    ASSERT_TRUE(group.spawn([&] {
      std::unique_lock lk(mu);
      bool met = clock->wait_for(lk, cv, 24h, [] { return false; });
      if (!met && stop_requested()) ++woken;
    }).ok());
    if (manual) {
      ASSERT_TRUE(manual_clock->await_waiters(2));
    }
    EXPECT_FALSE(group.stop_requested());
    group.request_stop();
    ASSERT_TRUE(group.wait_idle_for(60s));
    EXPECT_EQ(woken.load(), 2);

    ASSERT_TRUE(group.spawn([&] {
      clock->sleep_for(24h);
      if (stop_requested()) ++woken;
    }).ok());
    ASSERT_TRUE(group.wait_idle_for(60s));
    EXPECT_EQ(woken.load(), 3);
  }
  EXPECT_FALSE(stop_requested()) << "a thread outside every group watches no signal";
}

TEST(Panic, DescriptionHasLocationTextAndBacktrace) {
  std::string text = "boom";
  auto with = panic_description(&text, "src/a.cpp", 10, 5, "stack backtrace:\n");
  EXPECT_EQ(with, "panicked at src/a.cpp:10:5:\nboom\nstack backtrace:\n");
  auto without = panic_description(nullptr, "src/a.cpp", 10, 5, "stack backtrace:\n");
  EXPECT_EQ(without, "panicked at src/a.cpp:10:5\nstack backtrace:\n");
}

namespace {
[[gnu::noinline]] std::string backtrace_of_named_frame() {
  std::string bt = capture_backtrace(0);
  asm volatile("" ::: "memory");  // not a tail call: this frame stays on the stack
  return bt;
}
}  // namespace

// The program exports no symbols, so its frames are named from its own
// symbol table: a function local to this file, which the dynamic linker
// could never name, stands in the backtrace by its linker name.
TEST(Panic, BacktraceNamesTheProgramsOwnFunctions) {
  std::string bt = backtrace_of_named_frame();
  EXPECT_NE(bt.find("backtrace_of_named_frame"), std::string::npos) << bt;
  EXPECT_NE(bt.find("BacktraceNamesTheProgramsOwnFunctions"), std::string::npos) << bt;
  std::istringstream lines(bt);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("(+0x") != std::string::npos) {
      EXPECT_NE(line.find(".so"), std::string::npos) << "a frame of the program left unnamed: " << line;
    }
  }
}

// A damaged or foreign file names nothing and reads nothing outside itself.
TEST(Panic, SymbolLookupRejectsDamagedFiles) {
  auto self = env().read_file("/proc/self/exe");
  ASSERT_TRUE(self.ok());
  const std::string& elf = *self;
  std::string no_sections = elf;
  no_sections.replace(0x28, 8, std::string("\xff\xff\xff\xff\xff\xff\xff\x7f", 8));  // e_shoff
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"not ELF", std::string(4096, 'x')},
      {"header only", elf.substr(0, 64)},
      {"cut before the symbols", elf.substr(0, elf.size() / 8)},
      {"section table out of range", no_sections},
  };
  auto main_address = reinterpret_cast<uint64_t>(&backtrace_of_named_frame);
  for (const auto& [name, bytes] : cases)
    for (uint64_t address : {uint64_t{0}, main_address & 0xffffff, ~uint64_t{0}})
      EXPECT_FALSE(elf_function_at(bytes, address)) << name;
}

TEST(PanicDeathTest, PanicOnAThreadCallsHookOnceAndAborts) {
  EXPECT_DEATH(
      {
        // The first line, whatever the length of the checkout's path.
        set_panic_hook([](const std::string& d) {
          fprintf(stderr, "HOOK[%s]\n", d.substr(0, d.find('\n')).c_str());
        });
        std::thread([] { panic("worker failed"); }).join();
      },
      "HOOK\\[panicked at .*core_test.cpp:[0-9]+:[0-9]+:");
}

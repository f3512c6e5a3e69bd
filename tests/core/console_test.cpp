#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/console.h"
#include "support/console_capture.h"

namespace quillon::core {
namespace {

std::string contents(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  return text;
}

TEST(Console, StreamConsoleWritesEachLineWholeToItsStream) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_TRUE(out && err);
  auto c = stream_console(out, err);

  // Lines of many threads, long enough that a line written in pieces would
  // be split by another thread's.
  constexpr int kThreads = 8, kLines = 200;
  const std::string filler(300, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i)
        c->write_line(t % 2 ? ConsoleStream::Err : ConsoleStream::Out, fmt::format("[T{}] {} {}", t, i, filler));
    });
  for (auto& t : threads) t.join();

  for (auto [file, odd] : {std::pair{out, 0}, std::pair{err, 1}}) {
    std::string text = contents(file);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    std::vector<int> next(kThreads, 0);
    size_t at = 0, lines = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      std::string line = text.substr(at, end - at);
      at = end + 1;
      ++lines;
      int t = -1, i = -1;
      ASSERT_EQ(std::sscanf(line.c_str(), "[T%d] %d", &t, &i), 2) << line;
      ASSERT_EQ(t % 2, odd) << "line on the wrong stream: " << line;
      EXPECT_EQ(line, fmt::format("[T{}] {} {}", t, i, filler));
      EXPECT_EQ(i, next[t]++) << "lines of one thread out of order";
    }
    EXPECT_EQ(lines, size_t(kThreads / 2 * kLines));
  }
  std::fclose(out);
  std::fclose(err);
}

TEST(Console, PrintsGoToTheInstalledConsoleUntilItIsRemoved) {
  {
    testing::ConsoleCapture capture;
    print_out("[Startup] Migrated {} ignored windows into Window Rules", 3);
    print_err("[Auth] Failed: {}", "timed out");
    print_out("{:.1f}%", 12.345);
    EXPECT_EQ(capture.out(), "[Startup] Migrated 3 ignored windows into Window Rules\n12.3%\n");
    EXPECT_EQ(capture.err_lines(), std::vector<std::string>{"[Auth] Failed: timed out"});
    capture.clear();
    EXPECT_EQ(capture.out(), "");

    testing::ConsoleCapture inner;
    print_out("inner");
    EXPECT_EQ(inner.out(), "inner\n");
    EXPECT_EQ(capture.out(), "");
  }
  // The standard console is back: a capture made earlier no longer sees lines.
  auto before = std::make_unique<testing::ConsoleCapture>();
  Console* captured = &console();
  before.reset();
  EXPECT_NE(&console(), captured);
}

// Records each line with whether a given lock was free when it was printed.
class LockWatchingConsole final : public Console {
 public:
  explicit LockWatchingConsole(std::mutex& mu) : mu_(mu) {}
  void write_line(ConsoleStream stream, std::string_view text) override {
    bool free = mu_.try_lock();
    if (free) mu_.unlock();
    lines.emplace_back(fmt::format("{}{} lock={}", stream == ConsoleStream::Out ? "out " : "err ", text,
                                   free ? "free" : "held"));
  }
  std::vector<std::string> lines;

 private:
  std::mutex& mu_;
};

TEST(Console, DeferredLinesPrintInOrderOnceTheLockIsReleased) {
  std::mutex mu;
  auto watcher = std::make_shared<LockWatchingConsole>(mu);
  ScopedConsole scoped(watcher);
  // Code called under the lock prints as usual; the line is held.
  auto report = [](std::string_view what) { print_err("[Windows] Failed to create window 'popup': {}", what); };
  auto guarded = [&](bool fail) {
    DeferredLines deferred;
    std::lock_guard g(mu);
    print_out("[Windows] Creating lazy window: {}", "popup");
    if (fail) {
      report("no display");
      return;
    }
    {
      DeferredLines inner;
      print_out("[Windows] Successfully created window: {}", "popup");
    }
    print_out("after the inner scope");
  };
  guarded(false);
  guarded(true);
  // Another thread's lines are not held by this thread's collection.
  {
    DeferredLines deferred;
    std::lock_guard g(mu);
    std::thread([] { print_out("other thread"); }).join();
  }
  EXPECT_EQ(watcher->lines, (std::vector<std::string>{
                                "out [Windows] Creating lazy window: popup lock=free",
                                "out [Windows] Successfully created window: popup lock=free",
                                "out after the inner scope lock=free",
                                "out [Windows] Creating lazy window: popup lock=free",
                                "err [Windows] Failed to create window 'popup': no display lock=free",
                                "out other thread lock=held",
                            }));
}

}  // namespace
}  // namespace quillon::core

// Programs started through the POSIX environment: argument vectors, the
// added environment, the three ways of each output stream, a program that
// cannot start, one ended by a signal, one on a pseudo-terminal, the folder
// a program starts in, and a program ended with everything it started.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/posix_env.h"
#include "support/temp_dir.h"

namespace quillon::core {
namespace {

using Stream = ProcessSpec::Stream;

TEST(Process, RunsAnArgumentVectorAndCollectsWhatWasAsked) {
  PosixEnv env(DataRoot{});
  auto ran = env.run_process({.argv = {"/bin/sh", "-c", "printf 'out %s' \"$1$QX\"; printf err >&2; exit 3", "sh",
                                       "a b;c"},
                              .env = {{"QX", "!"}},
                              .stdin_empty = true,
                              .out = Stream::Capture,
                              .err = Stream::Capture});
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(ran->exit_code, 3);
  EXPECT_EQ(ran->out, "out a b;c!") << "the argument reached it as one word, through no shell of ours";
  EXPECT_EQ(ran->err, "err");

  auto discarded = env.run_process({.argv = {"/bin/sh", "-c", "echo gone; cat"}, .stdin_empty = true,
                                    .out = Stream::Discard, .err = Stream::Capture});
  ASSERT_TRUE(discarded);
  EXPECT_EQ(discarded->exit_code, 0);
  EXPECT_EQ(discarded->out, "");

  auto missing = env.run_process({.argv = {"quillon-no-such-program"}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
  EXPECT_EQ(env.run_process({}).error(), "no program");

  // Started with no signal blocked, so its own TERM ends it.
  auto signalled = env.run_process({.argv = {"/bin/sh", "-c", "kill -TERM $$; sleep 5"}});
  ASSERT_TRUE(signalled);
  EXPECT_FALSE(signalled->exit_code);
}

TEST(Process, ATerminalProgramsOutputComesAsItIsWritten) {
  PosixEnv env(DataRoot{});
  std::string seen;
  auto ran = env.run_process({.argv = {"/bin/sh", "-c", "test -t 1 && echo on a terminal"},
                              .terminal = true,
                              .on_output = [&](std::string_view chunk) { seen += chunk; }});
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(ran->exit_code, 0);
  EXPECT_EQ(ran->out, "on a terminal\r\n");
  EXPECT_EQ(seen, ran->out);

  auto missing = env.run_process({.argv = {"quillon-no-such-program"}, .terminal = true});
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->exit_code, 127);
  EXPECT_EQ(missing->out, "the command could not be started\r\r\n");  // the terminal adds its own \r
}

TEST(Process, StartsInTheFolderAskedFor) {
  PosixEnv env(DataRoot{});
  quillon::testing::TempDir dir;
  auto ran = env.run_process({.argv = {"/bin/pwd"}, .out = Stream::Capture, .cwd = dir.path()});
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(ran->out, dir.path().string() + "\n");
  EXPECT_EQ(env.run_process({.argv = {"/bin/pwd"}, .cwd = dir.path() / "missing"}).error(), "No such file or directory");
}

// A program that ignores the polite request and leaves a child behind: both
// are gone once terminate() returns.
TEST(Process, TerminateEndsTheWholeGroup) {
  PosixEnv env(DataRoot{});
  quillon::testing::TempDir dir;
  const auto pid_file = dir.path() / "child";
  auto started = env.start_process({.argv = {"/bin/sh", "-c", "trap '' TERM; sleep 600 & echo $! > child.tmp; "
                                                               "mv child.tmp child; while :; do sleep 1; done"},
                                    .stdin_empty = true,
                                    .cwd = dir.path(),
                                    .own_group = true});
  ASSERT_TRUE(started) << started.error();
  auto& p = **started;
  std::string child;
  while (child.empty() && !p.ended()) {
    if (auto text = env.read_file_if_exists(pid_file); text && *text) child = **text;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(child.empty()) << "the program wrote its child's id";
  EXPECT_FALSE(p.ended());
  p.terminate(std::chrono::milliseconds(100));
  EXPECT_TRUE(p.ended());
  const pid_t grandchild = std::stoi(child);
  // The killed child is reaped by init at its own pace: gone, or a zombie.
  bool gone = false;
  while (!gone) {
    auto stat = env.read_file_if_exists("/proc/" + std::to_string(grandchild) + "/stat");
    gone = !stat || !*stat || (*stat)->find(") Z ") != std::string::npos;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(gone);
  EXPECT_FALSE(p.wait()) << "nothing is left to collect";
}

TEST(Process, EndedReapsAProgramThatFinishedAndWaitStillAnswers) {
  PosixEnv env(DataRoot{});
  auto started = env.start_process({.argv = {"/bin/sh", "-c", "echo done; exit 4"}, .out = Stream::Capture});
  ASSERT_TRUE(started);
  while (!(*started)->ended()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto r = (*started)->wait();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->exit_code, 4);
  EXPECT_EQ(r->out, "done\n");
}

}  // namespace
}  // namespace quillon::core

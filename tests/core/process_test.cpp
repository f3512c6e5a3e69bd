// Programs started through the POSIX environment: argument vectors, the
// added environment, the three ways of each output stream, a program that
// cannot start, one ended by a signal, and one on a pseudo-terminal.
#include <gtest/gtest.h>

#include <string>

#include "core/posix_env.h"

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

}  // namespace
}  // namespace quillon::core

// The asynchronous run time: tasks run on its own threads, blocking work on
// the blocking pool, and a throwing task does not take a worker down.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include <boost/asio/post.hpp>

#include "commands/runtime.h"
#include "commands/runtime_asio.h"
#include "core/thread.h"

using namespace quillon;

namespace {

std::string thread_name_of(core::Status (*spawn)(std::function<void()>)) {
  std::promise<std::string> name;
  auto f = name.get_future();
  EXPECT_TRUE(spawn([&name] { name.set_value(core::current_thread_name()); }));
  EXPECT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  return f.get();
}

}  // namespace

TEST(Runtime, TasksRunOnTheirPoolsAndSurviveAThrowingTask) {
  EXPECT_TRUE(thread_name_of(commands::runtime_spawn).starts_with("async-rt-"));
  EXPECT_TRUE(thread_name_of(commands::runtime_spawn_blocking).starts_with("blocking-"));

  // More throwing tasks than workers: every worker is still serving after.
  for (int i = 0; i < 2 * commands::kRuntimeWorkers; ++i)
    ASSERT_TRUE(commands::runtime_spawn([] { throw std::runtime_error("task failure"); }));
  EXPECT_TRUE(thread_name_of(commands::runtime_spawn).starts_with("async-rt-"));

  auto io = commands::runtime_io_context();
  ASSERT_TRUE(io);
  std::promise<bool> ran;
  auto f = ran.get_future();
  boost::asio::post(**io, [&ran] { ran.set_value(true); });
  ASSERT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(f.get());
}

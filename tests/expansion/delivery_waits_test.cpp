// The deliberate waits of an expansion job keep to their schedule, counted
// from the job's start: a sleep that ends late, or work between waits, is
// taken from the next waits, so the job's waits add up to what they are
// meant to; outside a job every wait sleeps in full.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/clock.h"
#include "expansion/delivery/paste_services.h"

namespace quillon::expansion {
namespace {

using namespace std::chrono_literals;

// A clock whose every sleep ends `late` after it should; it records what
// it was asked to sleep.
class LateClock final : public core::Clock {
 public:
  explicit LateClock(std::chrono::nanoseconds late) : late_(late) {}
  core::SteadyTime now() override { return now_; }
  core::WallTime utc_now() override { return core::WallTime{}; }
  void sleep_for(std::chrono::nanoseconds d) override {
    asked.push_back(std::chrono::duration_cast<std::chrono::microseconds>(d));
    now_ += d + late_;
  }
  bool wait_until(std::unique_lock<std::mutex>&, std::condition_variable&, core::SteadyTime,
                  const std::function<bool()>& pred) override {
    return pred();
  }
  core::SteadyTime now_{};
  std::vector<std::chrono::microseconds> asked;

 private:
  std::chrono::nanoseconds late_;
};

TEST(DeliveryWaits, AJobsWaitsAddUpToTheirScheduleDespiteLateSleeps) {
  struct Case {
    std::chrono::nanoseconds late;
    bool in_job;
    std::chrono::milliseconds total;  // from the first wait's start to the last's end
  } cases[] = {
      {2ms, false, 68ms},  // four waits, each 2 ms late
      {2ms, true, 62ms},   // only the last one's lateness is left
      {0ms, true, 60ms},
      {25ms, true, 75ms},  // a sleep later than the next wait: that one is skipped
  };
  for (const auto& c : cases) {
    auto clock = std::make_shared<LateClock>(c.late);
    core::set_clock(clock);
    {
      std::optional<DeliveryWaits> job;
      if (c.in_job) job.emplace();
      for (auto d : {20ms, 10ms, 20ms, 10ms}) sleep_ms(d);
    }
    EXPECT_EQ(clock->now_ - core::SteadyTime{}, c.total) << c.late.count() << " " << c.in_job;
    core::set_clock(nullptr);
  }
  // Work between waits, and a job that started before its scope (queued on
  // the pool), shorten the next wait; work longer than it skips it.
  struct WorkCase {
    std::chrono::milliseconds started_before, work;
    std::vector<std::chrono::microseconds> asked;
  } work_cases[] = {
      {0ms, 4ms, {10ms, 6ms}},
      {0ms, 50ms, {10ms}},
      {3ms, 4ms, {7ms, 6ms}},
  };
  for (const auto& c : work_cases) {
    auto clock = std::make_shared<LateClock>(0ms);
    clock->now_ += 1s;
    core::set_clock(clock);
    {
      DeliveryWaits job(clock->now_ - c.started_before);
      sleep_ms(10ms);
      clock->now_ += c.work;  // slow work
      sleep_ms(10ms);
    }
    EXPECT_EQ(clock->asked, c.asked) << c.started_before.count() << " " << c.work.count();
    core::set_clock(nullptr);
  }
}

}  // namespace
}  // namespace quillon::expansion

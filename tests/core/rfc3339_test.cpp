#include "core/rfc3339.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace quillon::core {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

TEST(Rfc3339, ReadsValidFormsAndRefusesOthers) {
  using std::chrono::sys_days;
  const WallTime base = sys_days{std::chrono::year{2026} / 12 / 14} + std::chrono::hours(18) +
                              std::chrono::minutes(54) + std::chrono::seconds(32);
  struct {
    const char* text;
    std::optional<WallTime> expect;
  } cases[] = {
      {"2026-12-14T18:54:32Z", base},
      {"2026-12-14T18:54:32+00:00", base},
      {"2026-12-14t18:54:32z", base},
      {"2026-12-14T20:54:32+02:00", base},
      {"2026-12-14T17:24:32-01:30", base},
      {"2026-12-14T18:54:32.123+00:00", base + 123ms},
      {"2026-12-14T18:54:32.123456789Z", base + std::chrono::nanoseconds(123456789)},
      {"2026-12-14T18:54:32", std::nullopt},
      {"2026-12-14T18:54:32.Z", std::nullopt},
      {"2026-02-30T00:00:00Z", std::nullopt},
      {"2026-12-14T24:00:00Z", std::nullopt},
      {"2026-12-14T18:54:32+0000", std::nullopt},
      {"2026-12-14T18:54:32Z ", std::nullopt},
      {"26-12-14T18:54:32Z", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_rfc3339(c.text), c.expect) << c.text;
  EXPECT_EQ(format_rfc3339(base), "2026-12-14T18:54:32+00:00");
  EXPECT_EQ(format_rfc3339(base + 120ms), "2026-12-14T18:54:32.120+00:00");
  EXPECT_EQ(format_rfc3339(base + std::chrono::microseconds(5)), "2026-12-14T18:54:32.000005+00:00");
  EXPECT_EQ(format_rfc3339(base + std::chrono::nanoseconds(7)), "2026-12-14T18:54:32.000000007+00:00");
}

TEST(Rfc3339, FractionUsesFewestOfThreeSixOrNineDigits) {
  const WallTime base = WallTime{} + seconds(1'765'000'000);  // 2025-12-06T05:46:40Z
  struct Case {
    nanoseconds frac;
    const char* want;
  } cases[] = {
      {nanoseconds(0), "2025-12-06T05:46:40+00:00"},
      {milliseconds(500), "2025-12-06T05:46:40.500+00:00"},
      {microseconds(1500), "2025-12-06T05:46:40.001500+00:00"},
      {nanoseconds(7), "2025-12-06T05:46:40.000000007+00:00"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(format_rfc3339(base + duration_cast<WallTime::duration>(c.frac)), c.want);
}

// Years a WallTime cannot hold, and the always-nine-digit fraction.
TEST(Rfc3339, FarYearsAndTheNanosecondForm) {
  auto t = parse_rfc3339_time("0001-01-01T00:00:00.5-01:00");
  ASSERT_TRUE(t);
  EXPECT_EQ(format_rfc3339(*t), "0001-01-01T01:00:00.500+00:00");
  EXPECT_EQ(t->unix_ms(), -62135593200000 + 500);
  auto before_epoch = parse_rfc3339_time("1969-12-31T23:59:59.9995Z");
  ASSERT_TRUE(before_epoch);
  EXPECT_EQ(before_epoch->unix_ms(), -1);  // rounded down, not toward zero
  EXPECT_EQ(format_rfc3339(Rfc3339Time::from_unix_ms(-1)), "1969-12-31T23:59:59.999+00:00");
  const WallTime base = WallTime{} + seconds(1'765'000'000);
  EXPECT_EQ(format_rfc3339(base, Fraction::Nanos), "2025-12-06T05:46:40.000000000+00:00");
  EXPECT_EQ(format_rfc3339(base + 5ms, Fraction::Nanos), "2025-12-06T05:46:40.005000000+00:00");
}

}  // namespace
}  // namespace quillon::core

// Modal editing's rows in the program's command table.
#include <gtest/gtest.h>
#include <optional>

#include "auth/auth_session.h"
#include "core/rfc3339.h"
#include "commands/dispatcher.h"
#include "core/clock.h"
#include "dispatch_helper.h"
#include "support/temp_dir.h"
#include "support/data_root.h"

using namespace quillon;
using quillon::testing::dispatch;

namespace {

class MadnessRows : public ::testing::Test {
 protected:
  void SetUp() override {
    data_root_.emplace(root_.path());
    auth::auth_session_clear();
  }
  void TearDown() override {
    auth::auth_session_clear();
    data_root_.reset();
  }
  void sign_in() {
    auth::auth_session_set({"user-1", "a@b.c", "token", std::string(64, 'f'),
                            core::format_rfc3339(core::clock().utc_now())});
  }
  quillon::testing::TempDir root_;
  std::optional<quillon::testing::TestDataRoot> data_root_;
};

TEST_F(MadnessRows, SequencePreviewReadsItsKeysBeforeTheGate) {
  const auto& t = commands::command_table();
  EXPECT_EQ(dispatch(t, "madness_sequence_preview", R"({"keys":[{"ch":"ab"}]})").error(),
            "invalid args `keys` for command `madness_sequence_preview`: invalid value: string \"ab\", expected a "
            "character");
  EXPECT_EQ(dispatch(t, "madness_sequence_preview", R"({"keys":[{"ch":"r"}]})").error(), "Not authenticated");

  sign_in();
  auto a = dispatch(t, "madness_sequence_preview", R"({"keys":[{"ch":"2"},{"ch":"r","shift":false},{"ch":"s"}]})");
  ASSERT_TRUE(a.ok) << a.json;
  auto v = a.value();
  EXPECT_EQ(v["valid"], true);
  EXPECT_FALSE(v.contains("error"));
  ASSERT_EQ(v["steps"].size(), 3u);
  EXPECT_EQ(v["steps"][1]["state"], "2r");
  EXPECT_EQ(v["steps"][2]["action"], "Remove \u2192 left \u00d72");

  // Problems are part of the answer, not errors.
  a = dispatch(t, "madness_sequence_preview", R"({"keys":[]})");
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.value()["error"], "empty sequence \u2014 record at least one key");
}

}  // namespace

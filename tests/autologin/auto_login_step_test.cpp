// The step record: strict for one step, lenient for a stored list (a step
// this build cannot read is kept and written back as read), and strict for
// the known kinds in a command's list.
#include <gmock/gmock.h>

#include "autologin/auto_login_step.h"
#include "core/json_writer.h"
#include "core/strict_json.h"

namespace quillon::autologin {
namespace {

core::JsonValue parse(std::string_view text) {
  auto v = core::parse_json(text, core::JsonForm::Text);
  EXPECT_TRUE(v.ok());
  return v.ok() ? *v : core::JsonValue{};
}

std::string write(const std::vector<AutoLoginStep>& steps) {
  std::string out;
  core::JsonWriter w(out, false);
  auto_login_steps_serialize(w, steps);
  return out;
}

TEST(AutoLoginStep, OneStepReadsStrictly) {
  const struct {
    const char* json;
    std::optional<AutoLoginStep> step;
    const char* error;
  } cases[] = {
      {R"({"type":"type_text","text":"hi"})", TypeText{"hi", false, ""}, nullptr},
      {R"({"text":"hi","label":"L","secret":true,"type":"type_text"})", TypeText{"hi", true, "L"}, nullptr},
      {R"({"type":"wait","ms":500,"extra":[1,2]})", Wait{500}, nullptr},
      {R"({"type":"repeat_key","key":"Tab","count":3})", RepeatKey{"Tab", 3}, nullptr},
      {R"({"type":"reset_focus","key":"ignored"})", ResetFocus{}, nullptr},
      {R"({"type":"repeat_key","key":"Tab"})", std::nullopt, "missing field `count`"},
      {R"({"type":"press_key"})", std::nullopt, "missing field `key`"},
      {R"({"type":"wait","ms":-1})", std::nullopt, "invalid value: integer `-1`, expected u64"},
      {R"({"ms":5})", std::nullopt, "missing field `type`"},
      {R"({"type":"click"})", std::nullopt,
       "unknown variant `click`, expected one of `type_text`, `type_username`, `type_password`, `press_key`, `wait`, "
       "`repeat_key`, `reset_focus`"},
      {R"({"type":"wait","type":"wait","ms":1})", std::nullopt, "duplicate field `type`"},
      {R"("wait")", std::nullopt, "invalid type: string \"wait\", expected internally tagged enum AutoLoginStep"},
  };
  for (const auto& c : cases) {
    auto r = auto_login_step_deserialize(parse(c.json), core::JsonForm::Text);
    if (c.step) {
      ASSERT_TRUE(r.ok()) << c.json << ": " << r.error().message;
      EXPECT_EQ(*r, *c.step) << c.json;
    } else {
      ASSERT_FALSE(r.ok()) << c.json;
      EXPECT_EQ(r.error().message, c.error) << c.json;
    }
  }
}

TEST(AutoLoginStep, AStoredListKeepsWhatItCannotReadAndWritesItBackAsRead) {
  const std::string text =
      R"([{"type":"wait","ms":500},{"type":"swipe","dx":-3,"path":[{"x":1.5},null]},{"type":"press_key"},)"
      R"({"type":"repeat_key","key":"a"},7,{"type":"x","k":1,"k":2}])";
  auto list = auto_login_steps_deserialize(parse(text), core::JsonForm::Text);
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->size(), 6u);
  EXPECT_EQ((*list)[0], AutoLoginStep{Wait{500}});
  for (size_t i = 1; i < list->size(); ++i) EXPECT_TRUE(std::holds_alternative<Unknown>((*list)[i])) << i;
  // Of a repeated key the last member stands, as every reader takes it.
  EXPECT_EQ(write(*list),
            R"([{"type":"wait","ms":500},{"type":"swipe","dx":-3,"path":[{"x":1.5},null]},{"type":"press_key"},)"
            R"({"type":"repeat_key","key":"a"},7,{"type":"x","k":2}])");

  auto not_a_list = auto_login_steps_deserialize(parse(R"({"type":"wait","ms":1})"), core::JsonForm::Text);
  ASSERT_FALSE(not_a_list.ok());
  EXPECT_EQ(not_a_list.error().message, "invalid type: map, expected a sequence");
}

TEST(AutoLoginStep, ACommandsListRefusesAKnownStepThatDoesNotReadAndKeepsANewerKind) {
  const struct {
    const char* json;
    const char* error;  // nullptr: reads
  } cases[] = {
      {R"([{"type":"wait","ms":1},{"type":"future_step","a":[1]}])", nullptr},
      {R"([{"type":"wait","ms":1},{"type":"wait"}])", "step 2: missing field `ms`"},
      {R"([{"type":"type_text","text":5}])", "step 1: invalid type: integer `5`, expected a string"},
      {R"([{"ms":5}])", "step 1: missing field `type`"},
      {R"([{"type":7}])", "step 1: invalid type: integer `7`, expected variant identifier"},
      {R"(["wait"])", "step 1: invalid type: string \"wait\", expected internally tagged enum AutoLoginStep"},
      {R"({"type":"wait","ms":1})", "invalid type: map, expected a sequence"},
  };
  for (const auto& c : cases) {
    auto r = auto_login_steps_from_command(parse(c.json), core::JsonForm::Value);
    if (!c.error) {
      ASSERT_TRUE(r.ok()) << c.json << ": " << r.error().message;
      EXPECT_EQ(write(*r), R"([{"type":"wait","ms":1},{"type":"future_step","a":[1]}])");
    } else {
      ASSERT_FALSE(r.ok()) << c.json;
      EXPECT_EQ(r.error().message, c.error) << c.json;
    }
  }
}

TEST(AutoLoginStep, WritesTheTagFirstAndEveryMemberOfItsVariant) {
  std::vector<AutoLoginStep> steps = {TypeText{"user", false, ""}, TypeUsername{}, PressKey{"Tab"}, Wait{250},
                                      RepeatKey{"Backspace", 2},   TypePassword{}, ResetFocus{}};
  std::string text = write(steps);
  EXPECT_EQ(text,
            R"([{"type":"type_text","text":"user","secret":false,"label":""},{"type":"type_username"},)"
            R"({"type":"press_key","key":"Tab"},{"type":"wait","ms":250},{"type":"repeat_key","key":"Backspace","count":2},)"
            R"({"type":"type_password"},{"type":"reset_focus"}])");
  auto back = auto_login_steps_deserialize(parse(text), core::JsonForm::Text);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, steps);
}

}  // namespace
}  // namespace quillon::autologin

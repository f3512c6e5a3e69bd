// The step record: strict for one step, lenient for a holder's list, and a
// list holding a step this build cannot read cannot be written back.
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

TEST(AutoLoginStep, AListKeepsWhatItCannotReadAsUnknownAndThenCannotBeWritten) {
  auto list = auto_login_steps_deserialize(
      parse(R"([{"type":"wait","ms":500},{"type":"swipe"},{"type":"press_key"},{"type":"repeat_key","key":"a"},7])"),
      core::JsonForm::Text);
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(*list, (std::vector<AutoLoginStep>{Wait{500}, Unknown{}, Unknown{}, Unknown{}, Unknown{}}));
  auto writable = auto_login_steps_writable(*list);
  ASSERT_FALSE(writable.ok());
  EXPECT_EQ(writable.error(), "the enum variant AutoLoginStep::Unknown cannot be serialized");

  auto not_a_list = auto_login_steps_deserialize(parse(R"({"type":"wait","ms":1})"), core::JsonForm::Text);
  ASSERT_FALSE(not_a_list.ok());
  EXPECT_EQ(not_a_list.error().message, "invalid type: map, expected a sequence");
}

TEST(AutoLoginStep, WritesTheTagFirstAndEveryMemberOfItsVariant) {
  std::vector<AutoLoginStep> steps = {TypeText{"user", false, ""}, TypeUsername{}, PressKey{"Tab"}, Wait{250},
                                      RepeatKey{"Backspace", 2},   TypePassword{}, ResetFocus{}};
  ASSERT_TRUE(auto_login_steps_writable(steps).ok());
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

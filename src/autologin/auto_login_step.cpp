#include "autologin/auto_login_step.h"

namespace quillon::autologin {

using core::JsonForm;
using core::JsonResult;
using core::JsonStatus;
using core::JsonValue;

namespace {

constexpr std::string_view kTags[] = {"type_text", "type_username", "type_password", "press_key",
                                      "wait",      "repeat_key",    "reset_focus"};

// Reads a variant's members; "type" is one of the fields so that a repeated
// tag is refused, and its value is skipped.
template <class F>
JsonStatus read_members(const JsonValue& v, JsonForm form, std::string_view name,
                        std::span<const std::string_view> fields, uint64_t required, F&& on_field) {
  const core::JsonRecordShape shape{name, fields, required};
  return core::json_read_record(v, form, shape, [&](size_t i, const JsonValue& f) -> JsonStatus {
    if (i == 0) return {};
    return on_field(i, f);
  });
}

}  // namespace

JsonResult<AutoLoginStep> auto_login_step_deserialize(const JsonValue& v, JsonForm form) {
  if (!v.is_object()) return core::json_invalid_type(v, "internally tagged enum AutoLoginStep");
  const JsonValue* tag = nullptr;
  for (const auto& m : v.members) {
    if (m.key != "type") continue;
    if (tag) return core::json_duplicate_field("type", m.key_end);
    tag = &m.value;
  }
  if (!tag) return core::json_missing_field("type", v.end);
  if (!tag->is_string()) return core::json_invalid_type(*tag, "variant identifier");
  const std::string& t = tag->text;

  if (t == "type_text") {
    static constexpr std::string_view kFields[] = {"type", "text", "secret", "label"};
    TypeText s;
    auto st = read_members(v, form, "struct variant AutoLoginStep::TypeText", kFields, 0b0011,
                           [&](size_t i, const JsonValue& f) -> JsonStatus {
                             if (i == 1) return core::json_store(s.text, core::json_string(f));
                             if (i == 2) return core::json_store(s.secret, core::json_bool(f));
                             return core::json_store(s.label, core::json_string(f));
                           });
    if (!st) return std::move(st).take_error();
    return AutoLoginStep{std::move(s)};
  }
  if (t == "press_key") {
    static constexpr std::string_view kFields[] = {"type", "key"};
    PressKey s;
    auto st = read_members(v, form, "struct variant AutoLoginStep::PressKey", kFields, 0b11,
                           [&](size_t, const JsonValue& f) { return core::json_store(s.key, core::json_string(f)); });
    if (!st) return std::move(st).take_error();
    return AutoLoginStep{std::move(s)};
  }
  if (t == "wait") {
    static constexpr std::string_view kFields[] = {"type", "ms"};
    Wait s;
    auto st = read_members(v, form, "struct variant AutoLoginStep::Wait", kFields, 0b11,
                           [&](size_t, const JsonValue& f) { return core::json_store(s.ms, core::json_u64(f)); });
    if (!st) return std::move(st).take_error();
    return AutoLoginStep{s};
  }
  if (t == "repeat_key") {
    static constexpr std::string_view kFields[] = {"type", "key", "count"};
    RepeatKey s;
    auto st = read_members(v, form, "struct variant AutoLoginStep::RepeatKey", kFields, 0b111,
                           [&](size_t i, const JsonValue& f) -> JsonStatus {
                             if (i == 1) return core::json_store(s.key, core::json_string(f));
                             return core::json_store(s.count, core::json_u32(f));
                           });
    if (!st) return std::move(st).take_error();
    return AutoLoginStep{std::move(s)};
  }
  if (t == "type_username") return AutoLoginStep{TypeUsername{}};
  if (t == "type_password") return AutoLoginStep{TypePassword{}};
  if (t == "reset_focus") return AutoLoginStep{ResetFocus{}};
  return core::json_unknown_variant(t, kTags, core::json_judged_index(*tag));
}

JsonResult<std::vector<AutoLoginStep>> auto_login_steps_deserialize(const JsonValue& v, JsonForm form) {
  std::vector<AutoLoginStep> out;
  auto st = core::json_each_item(v, form, [&](const JsonValue& item) -> JsonStatus {
    auto step = auto_login_step_deserialize(item, form);
    out.push_back(step ? std::move(*step) : AutoLoginStep{Unknown{}});
    return {};
  });
  if (!st) return std::move(st).take_error();
  return out;
}

core::Status auto_login_steps_writable(const std::vector<AutoLoginStep>& steps) {
  for (const auto& s : steps)
    if (std::holds_alternative<Unknown>(s)) return core::err(std::string(kUnknownStepNotWritable));
  return {};
}

void auto_login_steps_serialize(core::JsonSink& out, const std::vector<AutoLoginStep>& steps) {
  out.begin_array();
  for (const auto& step : steps) {
    if (std::holds_alternative<Unknown>(step)) continue;
    out.begin_object();
    std::visit(
        [&](const auto& s) {
          using S = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<S, TypeText>) {
            out.member("type", "type_text");
            out.member("text", s.text);
            out.member("secret", s.secret);
            out.member("label", s.label);
          } else if constexpr (std::is_same_v<S, TypeUsername>) {
            out.member("type", "type_username");
          } else if constexpr (std::is_same_v<S, TypePassword>) {
            out.member("type", "type_password");
          } else if constexpr (std::is_same_v<S, PressKey>) {
            out.member("type", "press_key");
            out.member("key", s.key);
          } else if constexpr (std::is_same_v<S, Wait>) {
            out.member("type", "wait");
            out.key("ms");
            out.uint(s.ms);
          } else if constexpr (std::is_same_v<S, RepeatKey>) {
            out.member("type", "repeat_key");
            out.member("key", s.key);
            out.key("count");
            out.uint(s.count);
          } else if constexpr (std::is_same_v<S, ResetFocus>) {
            out.member("type", "reset_focus");
          }
        },
        step);
    out.end_object();
  }
  out.end_array();
}

}  // namespace quillon::autologin

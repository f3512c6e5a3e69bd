#include "autologin/auto_login_step.h"

#include "core/json_record.h"

namespace quillon::autologin {

using core::JsonForm;
using core::JsonResult;
using core::JsonStatus;
using core::JsonValue;

namespace {

using core::json_field;
using enum core::JsonPresence;

constexpr std::string_view kTags[] = {"type_text", "type_username", "type_password", "press_key",
                                      "wait",      "repeat_key",    "reset_focus"};

// The variants with members; their tag is read apart (members a variant
// does not have, the tag among them, are skipped by the tables).
constexpr core::JsonField<TypeText> kTypeTextFields[] = {
    json_field<&TypeText::text>("text", Required),
    json_field<&TypeText::secret>("secret"),
    json_field<&TypeText::label>("label"),
};
constexpr core::JsonRecordShape<TypeText> kTypeText{"struct variant AutoLoginStep::TypeText", kTypeTextFields};

constexpr core::JsonField<PressKey> kPressKeyFields[] = {json_field<&PressKey::key>("key", Required)};
constexpr core::JsonRecordShape<PressKey> kPressKey{"struct variant AutoLoginStep::PressKey", kPressKeyFields};

constexpr core::JsonField<Wait> kWaitFields[] = {json_field<&Wait::ms>("ms", Required)};
constexpr core::JsonRecordShape<Wait> kWait{"struct variant AutoLoginStep::Wait", kWaitFields};

constexpr core::JsonField<RepeatKey> kRepeatKeyFields[] = {
    json_field<&RepeatKey::key>("key", Required),
    json_field<&RepeatKey::count>("count", Required),
};
constexpr core::JsonRecordShape<RepeatKey> kRepeatKey{"struct variant AutoLoginStep::RepeatKey", kRepeatKeyFields};

template <class S>
JsonResult<AutoLoginStep> read_variant(const JsonValue& v, JsonForm form, const core::JsonRecordShape<S>& shape) {
  auto r = core::json_read_new(v, form, shape);
  if (!r) return std::move(r).take_error();
  return AutoLoginStep{std::move(*r)};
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
  if (t == "type_text") return read_variant(v, form, kTypeText);
  if (t == "press_key") return read_variant(v, form, kPressKey);
  if (t == "wait") return read_variant(v, form, kWait);
  if (t == "repeat_key") return read_variant(v, form, kRepeatKey);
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
            core::json_write_members(out, kTypeText, s);
          } else if constexpr (std::is_same_v<S, TypeUsername>) {
            out.member("type", "type_username");
          } else if constexpr (std::is_same_v<S, TypePassword>) {
            out.member("type", "type_password");
          } else if constexpr (std::is_same_v<S, PressKey>) {
            out.member("type", "press_key");
            core::json_write_members(out, kPressKey, s);
          } else if constexpr (std::is_same_v<S, Wait>) {
            out.member("type", "wait");
            core::json_write_members(out, kWait, s);
          } else if constexpr (std::is_same_v<S, RepeatKey>) {
            out.member("type", "repeat_key");
            core::json_write_members(out, kRepeatKey, s);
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

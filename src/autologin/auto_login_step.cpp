#include "autologin/auto_login_step.h"

#include <algorithm>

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

// The one member named "type" when it is a text naming no kind of this
// build: the step of a newer version.
bool newer_kind(const JsonValue& v) {
  if (!v.is_object()) return false;
  const JsonValue* tag = nullptr;
  for (const auto& m : v.members) {
    if (m.key != "type") continue;
    if (tag) return false;
    tag = &m.value;
  }
  return tag && tag->is_string() && std::find(std::begin(kTags), std::end(kTags), tag->text) == std::end(kTags);
}

// Writes a kept element as it was read. Of a repeated key only the last
// member is written, as every reader of the value would take it.
void write_raw(core::JsonSink& out, const JsonValue& v) {
  switch (v.kind) {
    case JsonValue::Kind::Null: out.null(); return;
    case JsonValue::Kind::Bool: out.boolean(v.boolean); return;
    case JsonValue::Kind::Unsigned: out.uint(v.uint); return;
    case JsonValue::Kind::Signed: out.sint(v.sint); return;
    case JsonValue::Kind::Float: out.f64(v.number); return;
    case JsonValue::Kind::String: out.string(v.text); return;
    case JsonValue::Kind::Array:
      out.begin_array();
      for (const auto& item : v.items) write_raw(out, item);
      out.end_array();
      return;
    case JsonValue::Kind::Object:
      out.begin_object();
      for (size_t i = 0; i < v.members.size(); ++i) {
        const auto& m = v.members[i];
        const bool repeated_later = std::any_of(v.members.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                                v.members.end(), [&](const core::JsonMember& n) { return n.key == m.key; });
        if (repeated_later) continue;
        out.key(m.key);
        write_raw(out, m.value);
      }
      out.end_object();
      return;
  }
}

template <class S>
JsonResult<AutoLoginStep> read_variant(const JsonValue& v, JsonForm form, const core::JsonRecordShape<S>& shape) {
  auto r = core::json_read_new(v, form, shape);
  if (!r) return std::move(r).take_error();
  return AutoLoginStep{std::move(*r)};
}

}  // namespace

bool Unknown::operator==(const Unknown& o) const { return core::to_nlohmann(raw) == core::to_nlohmann(o.raw); }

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
    out.push_back(step ? std::move(*step) : AutoLoginStep{Unknown{item}});
    return {};
  });
  if (!st) return std::move(st).take_error();
  return out;
}

JsonResult<std::vector<AutoLoginStep>> auto_login_steps_from_command(const JsonValue& v, JsonForm form) {
  std::vector<AutoLoginStep> out;
  auto st = core::json_each_item(v, form, [&](const JsonValue& item) -> JsonStatus {
    auto step = auto_login_step_deserialize(item, form);
    if (step) {
      out.push_back(std::move(*step));
    } else if (newer_kind(item)) {
      out.push_back(Unknown{item});
    } else {
      core::JsonError e = std::move(step).take_error();
      e.message = "step " + std::to_string(out.size() + 1) + ": " + e.message;
      return e;
    }
    return {};
  });
  if (!st) return std::move(st).take_error();
  return out;
}

void auto_login_steps_serialize(core::JsonSink& out, const std::vector<AutoLoginStep>& steps) {
  out.begin_array();
  for (const auto& step : steps) {
    if (const auto* kept = std::get_if<Unknown>(&step)) {
      write_raw(out, kept->raw);
      continue;
    }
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

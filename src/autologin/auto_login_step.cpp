#include "autologin/auto_login_step.h"

#include <algorithm>

#include "core/json_record.h"
#include "core/json_tagged.h"

namespace quillon::autologin {

using core::JsonForm;
using core::JsonResult;
using core::JsonStatus;
using core::JsonValue;

namespace {

using core::json_field;
using enum core::JsonPresence;

// The variants with members (members a variant does not have, the tag among
// them, are skipped by the tables).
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

// Every alternative but Unknown, which the list readers make.
constexpr core::JsonTaggedShape<AutoLoginStep, std::variant_size_v<AutoLoginStep> - 1> kStep{
    "internally tagged enum AutoLoginStep",
    {"type_text", "type_username", "type_password", "press_key", "wait", "repeat_key", "reset_focus"},
    {&kTypeText, nullptr, nullptr, &kPressKey, &kWait, &kRepeatKey, nullptr}};
static_assert(std::is_same_v<std::variant_alternative_t<kStep.tags.size(), AutoLoginStep>, Unknown>);

// The one member named "type" when it is a text naming no kind of this
// build: the step of a newer version.
bool newer_kind(const JsonValue& v) {
  auto tag = core::json_variant_tag(v, kStep.name);
  return tag && !kStep.index_of((*tag)->text);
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

}  // namespace

bool Unknown::operator==(const Unknown& o) const { return core::to_nlohmann(raw) == core::to_nlohmann(o.raw); }

JsonResult<AutoLoginStep> auto_login_step_deserialize(const JsonValue& v, JsonForm form) {
  return core::json_read_tagged(v, form, kStep);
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
    core::json_write_tagged(out, kStep, step);
  }
  out.end_array();
}

}  // namespace quillon::autologin

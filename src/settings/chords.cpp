#include "settings/chords.h"

#include "settings/record_io.h"

namespace quillon::settings {

using core::JsonForm;
using core::JsonResult;
using core::JsonStatus;
using core::JsonValue;
using detail::store;
using Kind = ChordAction::Kind;

namespace {

struct TagEntry {
  std::string_view tag;
  Kind kind;
};

constexpr TagEntry kTags[] = {
    {"combo", Kind::Combo},
    {"text", Kind::Text},
    {"activate_madness", Kind::ActivateMadness},
    {"activate_window_picker", Kind::ActivateWindowPicker},
    {"activate_element_hints", Kind::ActivateElementHints},
    {"activate_power_user_nav", Kind::ActivatePowerUserNav},
    {"activate_highlight_mode", Kind::ActivateHighlightMode},
    {"activate_mouse_gestures", Kind::ActivateMouseGestures},
    {"command", Kind::Command},
    {"run_chain", Kind::RunChain},
    {"madness_sequence", Kind::MadnessSequence},
    {"unknown", Kind::Unknown},
};

Kind kind_of_tag(std::string_view tag) {
  if (tag == "toggle_madness") return Kind::ActivateMadness;
  for (const auto& t : kTags) {
    if (t.tag == tag) return t.kind;
  }
  return Kind::Unknown;
}

JsonResult<std::string> read_tag(const JsonValue& v) {
  if (!v.is_string()) return core::json_invalid_type(v, "variant identifier");
  return v.text;
}

JsonResult<MadnessSeqKey> madness_seq_key_from_json(const JsonValue& v, JsonForm form) {
  static constexpr std::string_view kFields[] = {"ch", "shift"};
  static const core::JsonRecordShape kShape{"struct MadnessSeqKey", kFields, 0b01};
  MadnessSeqKey out;
  auto s = core::json_read_record(v, form, kShape, [&](size_t i, const JsonValue& f) -> JsonStatus {
    if (i == 0) return store(out.ch, core::json_char(f));
    return store(out.shift, core::json_bool(f));
  });
  if (!s) return std::move(s).take_error();
  return out;
}

// Reads the members of the variant `a.kind` from `fields` (an object whose
// "type" member is skipped, or an array of the members alone).
JsonStatus read_variant(ChordAction& a, const JsonValue& fields, JsonForm form) {
  switch (a.kind) {
    case Kind::Combo: {
      static constexpr std::string_view kFields[] = {"modifiers", "key"};
      static const core::JsonRecordShape kShape{"struct variant ChordAction::Combo", kFields, 0b10};
      return core::json_read_record(fields, form, kShape, [&](size_t i, const JsonValue& f) -> JsonStatus {
        if (i == 0) return store(a.modifiers, core::json_string_list(f, form));
        return store(a.key, core::json_string(f));
      });
    }
    case Kind::Text: {
      static constexpr std::string_view kFields[] = {"content"};
      static const core::JsonRecordShape kShape{"struct variant ChordAction::Text", kFields, 0b1};
      return core::json_read_record(fields, form, kShape, [&](size_t, const JsonValue& f) -> JsonStatus {
        return store(a.content, core::json_string(f));
      });
    }
    case Kind::Command: {
      static constexpr std::string_view kFields[] = {"command"};
      static const core::JsonRecordShape kShape{"struct variant ChordAction::Command", kFields, 0b1};
      return core::json_read_record(fields, form, kShape, [&](size_t, const JsonValue& f) -> JsonStatus {
        return store(a.command, core::json_string(f));
      });
    }
    case Kind::RunChain: {
      static constexpr std::string_view kFields[] = {"chainId"};
      static const core::JsonRecordShape kShape{"struct variant ChordAction::RunChain", kFields, 0b1};
      return core::json_read_record(fields, form, kShape, [&](size_t, const JsonValue& f) -> JsonStatus {
        return store(a.chainId, core::json_string(f));
      });
    }
    case Kind::MadnessSequence: {
      static constexpr std::string_view kFields[] = {"keys"};
      static const core::JsonRecordShape kShape{"struct variant ChordAction::MadnessSequence", kFields, 0};
      return core::json_read_record(fields, form, kShape, [&](size_t, const JsonValue& f) -> JsonStatus {
        return store(a.keys, detail::read_list<MadnessSeqKey>(f, form, madness_seq_key_from_json));
      });
    }
    default:
      return {};  // no members: everything but the tag is passed over
  }
}

}  // namespace

std::string_view chord_action_tag(Kind kind) {
  for (const auto& t : kTags) {
    if (t.kind == kind) return t.tag;
  }
  return "unknown";
}

JsonResult<ChordAction> chord_action_from_json(const JsonValue& v, JsonForm form) {
  ChordAction out;
  if (v.is_object()) {
    if (auto s = core::json_enter(v, form); !s) return std::move(s).take_error();
    const JsonValue* tag = nullptr;
    for (const auto& m : v.members) {
      if (m.key != "type") continue;
      if (tag) return core::json_duplicate_field("type", m.key_end);
      tag = &m.value;
    }
    if (!tag) return core::json_missing_field("type", v.end);
    auto t = read_tag(*tag);
    if (!t) return std::move(t).take_error();
    out.kind = kind_of_tag(*t);
    if (auto s = read_variant(out, v, form); !s) return std::move(s).take_error();
    return out;
  }
  if (v.is_array()) {
    if (auto s = core::json_enter(v, form); !s) return std::move(s).take_error();
    if (v.items.empty()) return core::json_missing_field("type", v.end);
    auto t = read_tag(v.items[0]);
    if (!t) return std::move(t).take_error();
    out.kind = kind_of_tag(*t);
    if (out.kind == Kind::Combo || out.kind == Kind::Text || out.kind == Kind::Command ||
        out.kind == Kind::RunChain || out.kind == Kind::MadnessSequence) {
      // The members follow the tag; read them as an array of their own that
      // keeps the action's place in the text.
      JsonValue rest;
      rest.kind = JsonValue::Kind::Array;
      rest.begin = v.begin;
      rest.end = v.end;
      rest.depth = v.depth > 0 ? v.depth - 1 : 0;  // already entered above
      rest.items.assign(v.items.begin() + 1, v.items.end());
      if (auto s = read_variant(out, rest, form); !s) return std::move(s).take_error();
    }
    return out;
  }
  return core::json_invalid_type(v, "internally tagged enum ChordAction");
}

JsonResult<Chord> chord_from_json(const JsonValue& v, JsonForm form) {
  static constexpr std::string_view kFields[] = {"id", "keys", "action", "label", "createdAt", "updatedAt"};
  static const core::JsonRecordShape kShape{"struct Chord", kFields, 0b000101};
  Chord out;
  auto s = core::json_read_record(v, form, kShape, [&](size_t i, const JsonValue& f) -> JsonStatus {
    switch (i) {
      case 0: return store(out.id, core::json_string(f));
      case 1: {
        std::vector<std::string> keys;
        auto each = core::json_each_item(f, form, [&](const JsonValue& k) -> JsonStatus {
          auto c = core::json_char(k);
          if (!c) return std::move(c).take_error();
          keys.push_back(std::move(c).value());
          return {};
        });
        if (!each) return each;
        out.keys = std::move(keys);
        return {};
      }
      case 2: return store(out.action, chord_action_from_json(f, form));
      case 3: return store(out.label, core::json_opt_string(f));
      case 4: return store(out.createdAt, core::json_string(f));
      default: return store(out.updatedAt, core::json_string(f));
    }
  });
  if (!s) return std::move(s).take_error();
  return out;
}

JsonResult<std::vector<Chord>> chords_from_json(const JsonValue& v, JsonForm form) {
  return detail::read_list<Chord>(v, form, chord_from_json);
}

void write_chord_action(core::JsonSink& out, const ChordAction& a) {
  out.begin_object();
  out.member("type", chord_action_tag(a.kind));
  switch (a.kind) {
    case Kind::Combo:
      out.key("modifiers");
      detail::write_string_list(out, a.modifiers);
      out.member("key", a.key);
      break;
    case Kind::Text: out.member("content", a.content); break;
    case Kind::Command: out.member("command", a.command); break;
    case Kind::RunChain: out.member("chainId", a.chainId); break;
    case Kind::MadnessSequence:
      out.key("keys");
      out.begin_array();
      for (const auto& k : a.keys) {
        out.begin_object();
        out.member("ch", k.ch);
        out.member("shift", k.shift);
        out.end_object();
      }
      out.end_array();
      break;
    default: break;
  }
  out.end_object();
}

void write_chords(core::JsonSink& out, const std::vector<Chord>& chords) {
  out.begin_array();
  for (const auto& c : chords) {
    out.begin_object();
    out.member("id", c.id);
    out.key("keys");
    detail::write_string_list(out, c.keys);
    out.key("action");
    write_chord_action(out, c.action);
    if (c.label) out.member("label", *c.label);
    out.member("createdAt", c.createdAt);
    out.member("updatedAt", c.updatedAt);
    out.end_object();
  }
  out.end_array();
}

}  // namespace quillon::settings

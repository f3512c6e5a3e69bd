#include "settings/chords.h"

#include "core/json_record.h"

namespace quillon::settings {

using core::JsonForm;
using core::JsonResult;
using core::JsonStatus;
using core::JsonValue;
using core::json_field;
using Kind = ChordAction::Kind;
using enum core::JsonPresence;
using enum core::JsonWhenEmpty;
namespace jk = core::json_kinds;

namespace {

constexpr core::JsonField<MadnessSeqKey> kSeqKeyFields[] = {
    json_field<&MadnessSeqKey::ch, jk::Char>("ch", Required),
    json_field<&MadnessSeqKey::shift>("shift"),
};
constexpr core::JsonRecordShape<MadnessSeqKey> kSeqKey{"struct MadnessSeqKey", kSeqKeyFields};

// The members of each variant that has any; the tag is not one of them.
constexpr core::JsonField<ChordAction> kComboFields[] = {
    json_field<&ChordAction::modifiers>("modifiers"),
    json_field<&ChordAction::key>("key", Required),
};
constexpr core::JsonField<ChordAction> kTextFields[] = {json_field<&ChordAction::content>("content", Required)};
constexpr core::JsonField<ChordAction> kCommandFields[] = {json_field<&ChordAction::command>("command", Required)};
constexpr core::JsonField<ChordAction> kRunChainFields[] = {json_field<&ChordAction::chainId>("chainId", Required)};
constexpr core::JsonField<ChordAction> kSequenceFields[] = {
    json_field<&ChordAction::keys, jk::List<jk::Record<kSeqKey>>>("keys"),
};
constexpr core::JsonRecordShape<ChordAction> kCombo{"struct variant ChordAction::Combo", kComboFields};
constexpr core::JsonRecordShape<ChordAction> kText{"struct variant ChordAction::Text", kTextFields};
constexpr core::JsonRecordShape<ChordAction> kCommand{"struct variant ChordAction::Command", kCommandFields};
constexpr core::JsonRecordShape<ChordAction> kRunChain{"struct variant ChordAction::RunChain", kRunChainFields};
constexpr core::JsonRecordShape<ChordAction> kSequence{"struct variant ChordAction::MadnessSequence",
                                                       kSequenceFields};

// Every variant: its tag, and its members (none: everything but the tag is
// passed over when reading).
struct Variant {
  std::string_view tag;
  Kind kind;
  const core::JsonRecordShape<ChordAction>* members;
};

constexpr Variant kVariants[] = {
    {"combo", Kind::Combo, &kCombo},
    {"text", Kind::Text, &kText},
    {"activate_madness", Kind::ActivateMadness, nullptr},
    {"activate_window_picker", Kind::ActivateWindowPicker, nullptr},
    {"activate_element_hints", Kind::ActivateElementHints, nullptr},
    {"activate_power_user_nav", Kind::ActivatePowerUserNav, nullptr},
    {"activate_highlight_mode", Kind::ActivateHighlightMode, nullptr},
    {"activate_mouse_gestures", Kind::ActivateMouseGestures, nullptr},
    {"command", Kind::Command, &kCommand},
    {"run_chain", Kind::RunChain, &kRunChain},
    {"madness_sequence", Kind::MadnessSequence, &kSequence},
    {"unknown", Kind::Unknown, nullptr},
};

const Variant& variant_of_kind(Kind kind) {
  for (const auto& v : kVariants) {
    if (v.kind == kind) return v;
  }
  return kVariants[std::size(kVariants) - 1];
}

// The variant a tag names: "toggle_madness" is the older name of
// activate_madness; a tag not listed is Unknown.
const Variant& variant_of_tag(std::string_view tag) {
  if (tag == "toggle_madness") return variant_of_kind(Kind::ActivateMadness);
  for (const auto& v : kVariants) {
    if (v.tag == tag) return v;
  }
  return variant_of_kind(Kind::Unknown);
}

JsonResult<const Variant*> read_tag(const JsonValue& v) {
  if (!v.is_string()) return core::json_invalid_type(v, "variant identifier");
  return &variant_of_tag(v.text);
}

constexpr core::JsonField<Chord> kChordFields[] = {
    json_field<&Chord::id>("id", Required),
    json_field<&Chord::keys, jk::List<jk::Char>>("keys"),
    json_field<&Chord::action, jk::Via<&chord_action_from_json, &write_chord_action>>("action", Required),
    json_field<&Chord::label>("label", Optional, Omitted),
    json_field<&Chord::createdAt>("createdAt"),
    json_field<&Chord::updatedAt>("updatedAt"),
};
constexpr core::JsonRecordShape<Chord> kChord{"struct Chord", kChordFields};

using ChordList = jk::List<jk::Record<kChord>>;

}  // namespace

std::string_view chord_action_tag(Kind kind) { return variant_of_kind(kind).tag; }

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
    auto variant = read_tag(*tag);
    if (!variant) return std::move(variant).take_error();
    out.kind = (*variant)->kind;
    // The members stand beside the tag, which their table does not name.
    if ((*variant)->members) {
      if (auto s = core::json_read_record(v, form, *(*variant)->members, out); !s) return std::move(s).take_error();
    }
    return out;
  }
  if (v.is_array()) {
    if (auto s = core::json_enter(v, form); !s) return std::move(s).take_error();
    if (v.items.empty()) return core::json_missing_field("type", v.end);
    auto variant = read_tag(v.items[0]);
    if (!variant) return std::move(variant).take_error();
    out.kind = (*variant)->kind;
    // The members follow the tag.
    if ((*variant)->members) {
      if (auto s = core::json_read_record(v, form, *(*variant)->members, out, 1); !s) {
        return std::move(s).take_error();
      }
    }
    return out;
  }
  return core::json_invalid_type(v, "internally tagged enum ChordAction");
}

JsonResult<Chord> chord_from_json(const JsonValue& v, JsonForm form) { return core::json_read_new(v, form, kChord); }

JsonResult<std::vector<MadnessSeqKey>> madness_seq_keys_from_json(const JsonValue& v, JsonForm form) {
  return core::json_read_as<jk::List<jk::Record<kSeqKey>>>(v, form);
}

JsonResult<std::vector<Chord>> chords_from_json(const JsonValue& v, JsonForm form) {
  return core::json_read_as<ChordList>(v, form);
}

void write_chord_action(core::JsonSink& out, const ChordAction& a) {
  const Variant& variant = variant_of_kind(a.kind);
  out.begin_object();
  out.member("type", variant.tag);
  if (variant.members) core::json_write_members(out, *variant.members, a);
  out.end_object();
}

void write_chords(core::JsonSink& out, const std::vector<Chord>& chords) { ChordList::write(out, chords); }

}  // namespace quillon::settings

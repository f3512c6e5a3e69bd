#include "tether/pairs/pair_entry.h"

#include "core/json_record.h"
#include "core/json_writer.h"
#include "core/utf8.h"

namespace quillon::tether {

namespace {

namespace jk = core::json_kinds;
using enum core::JsonPresence;
using enum core::JsonWhenEmpty;

constexpr jk::VariantName<PairDecision> kDecisionNames[] = {{"yes", PairDecision::Yes}, {"never", PairDecision::Never}};

constexpr core::JsonField<PairEntry> kEntryFields[] = {
    core::json_field<&PairEntry::decision, jk::Variant<kDecisionNames>>("decision", Required),
    core::json_field<&PairEntry::label>("label", Required),
    core::json_field<&PairEntry::os>("os"),
    core::json_field<&PairEntry::decidedAt>("decidedAt", Required),
    core::json_field<&PairEntry::deviceKey>("deviceKey", Optional, Omitted),
    core::json_field<&PairEntry::pinnedAt>("pinnedAt", Optional, Omitted),
};
constexpr core::JsonRecordShape<PairEntry> kEntry{"struct PairEntry", kEntryFields};

}  // namespace

std::string_view pair_trust_name(PairTrust t) {
  switch (t) {
    case PairTrust::Pinned: return "Pinned";
    case PairTrust::Unpinned: return "Unpinned";
    case PairTrust::Changed: return "Changed";
    case PairTrust::Unproven: return "Unproven";
    case PairTrust::NotPaired: return "NotPaired";
  }
  return "NotPaired";
}

std::string_view pairing_state_name(PairingState s) {
  switch (s) {
    case PairingState::Paired: return "paired";
    case PairingState::Never: return "never";
    case PairingState::Declined: return "declined";
    case PairingState::Pending: return "pending";
    case PairingState::Unknown: return "unknown";
    case PairingState::Changed: return "changed";
    case PairingState::Unproven: return "unproven";
  }
  return "unknown";
}

std::string_view pair_decision_name(PairDecision d) { return d == PairDecision::Never ? "never" : "yes"; }

std::string pairs_file_text(const PairEntries& entries) {
  std::string out;
  core::JsonWriter w(out, /*pretty=*/false);
  w.begin_object();
  w.key("version");
  w.uint(1);
  w.key("pairs");
  w.begin_object();
  for (const auto& [fingerprint, entry] : entries) {
    w.key(fingerprint);
    core::json_write_record(w, kEntry, entry);
  }
  w.end_object();
  w.end_object();
  return out;
}

core::Result<PairEntries> pairs_file_parse(std::string_view text) {
  auto doc = core::parse_json(text, core::JsonForm::Text);
  if (!doc) return core::err(core::json_error_text(doc.error(), text));
  const core::JsonValue* pairs = nullptr;
  if (doc->is_object()) {
    bool seen = false;
    for (const auto& m : doc->members) {
      if (m.key != "pairs") continue;
      if (seen) return core::err(core::json_error_text(core::json_duplicate_field("pairs", m.key_end), text));
      seen = true;
      pairs = &m.value;
    }
  } else if (doc->is_array()) {
    if (!doc->items.empty()) pairs = &doc->items[0];
  } else {
    return core::err(core::json_error_text(core::json_invalid_type(*doc, "struct PairsFile"), text));
  }
  PairEntries out;
  if (!pairs || pairs->is_null()) return out;
  if (!pairs->is_object())
    return core::err(core::json_error_text(core::json_invalid_type(*pairs, "a map"), text));
  for (const auto& m : pairs->members) {
    auto entry = core::json_read_new(m.value, core::JsonForm::Text, kEntry);
    if (entry) out[m.key] = std::move(*entry);
  }
  return out;
}

std::string text_first_chars(std::string_view text, size_t n) { return std::string(core::utf8_first_chars(text, n)); }

}  // namespace quillon::tether

// One pairing answer (`PairEntry`), the verdicts drawn from the answers
// (`PairTrust`, `PairingState`), and pairs.zc's plaintext (`PairsFile`).
//
// pairs.zc (ZCRY container, payload type 3) holds one compact JSON object:
//   {"version":1,"pairs":{"<device fingerprint>":{"decision":"yes"|"never",
//    "label":…,"os":…,"decidedAt":…,"deviceKey":…,"pinnedAt":…},…}}
// with `deviceKey` and `pinnedAt` left out while none. Read: `version`
// ignored, `pairs` absent meaning no entries, unknown keys skipped at both
// levels, an array whose first element is the pairs object accepted for the
// outer object; each entry converts on its own (`decision`, `label` and
// `decidedAt` required, `os` defaulting to "", an unknown decision or a
// missing key dropping only that entry). Pure; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quillon::tether {

enum class PairDecision : uint8_t { Yes = 0, Never = 1 };

struct PairEntry {
  std::string label;  // at most 64 characters
  std::string os;     // at most 16 characters
  std::string decidedAt;
  std::optional<std::string> deviceKey;
  std::optional<std::string> pinnedAt;
  PairDecision decision = PairDecision::Yes;

  bool operator==(const PairEntry&) const = default;
};

using PairEntries = std::map<std::string, PairEntry>;

// The pair check code: whether a session may be dialed, accepted or sent to.
enum class PairTrust : uint8_t { Pinned = 0, Unpinned = 1, Changed = 2, Unproven = 3, NotPaired = 4 };
// Codes below Changed trust the peer.
inline bool pair_trusted(PairTrust t) { return t == PairTrust::Pinned || t == PairTrust::Unpinned; }
std::string_view pair_trust_name(PairTrust t);

// The word the user sees.
enum class PairingState : uint8_t {
  Paired = 0,
  Never = 1,
  Declined = 2,
  Pending = 3,
  Unknown = 4,
  Changed = 5,
  Unproven = 6,
};
std::string_view pairing_state_name(PairingState s);

std::string_view pair_decision_name(PairDecision d);

std::string pairs_file_text(const PairEntries& entries);
// The entries of a plaintext; the error is the JSON reader's text.
core::Result<PairEntries> pairs_file_parse(std::string_view text);

// The first `n` characters (code points) of UTF-8 text.
std::string text_first_chars(std::string_view text, size_t n);

}  // namespace quillon::tether

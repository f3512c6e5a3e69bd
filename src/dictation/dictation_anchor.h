// The dictation anchor: the application a dictation program's text should
// go to, kept in the settings as `dictationAnchorExe` and
// `dictationAnchorClass`. This system cannot bind the anchor to a window, so
// setting one from a window is refused and the anchor is never resolved; the
// stored anchor can be read and cleared. A clear is announced to every
// window as "dictation-anchor-changed" with the new status.
//
// Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "settings/settings.h"

namespace quillon::dictation {

inline constexpr const char* kDictationAnchorChanged = "dictation-anchor-changed";

struct DictationAnchor {
  std::string exe, window_class;
};

// The stored anchor: the two settings when `dictationAnchorExe` is not empty.
std::optional<DictationAnchor> dictation_anchor_from_settings(const settings::Settings& s);

// `AnchorStatus`: {configured, exe, class, title, resolved, hwndId} in this
// order; absent values are written as null.
struct AnchorStatus {
  bool configured = false;
  std::optional<std::string> exe, window_class, title;
  bool resolved = false;
  std::optional<int64_t> hwndId;
};
nlohmann::ordered_json anchor_status_json(const AnchorStatus& status);
AnchorStatus anchor_status_of(const settings::Settings& s);

// `dictation_anchor_status`: the status of the stored anchor; the settings'
// read error when the snapshot cannot be taken.
core::Result<nlohmann::ordered_json> dictation_anchor_status();
// `dictation_anchor_clear`: clears both settings and commits them, then
// advances the anchor generation, logs "[DictationKeepalive] anchor cleared"
// (target "dictation") and announces the new status. The settings' error
// when the snapshot or the commit fails (nothing announced).
core::Status dictation_anchor_clear();
// `dictation_anchor_set`: "Dictation anchor is Windows-only".
core::Status dictation_anchor_set(int64_t hwnd_id);
// `dictation_anchor_list_windows`: no window can be anchored here: [].
nlohmann::json dictation_anchor_list_windows();

uint64_t dictation_anchor_generation();

}  // namespace quillon::dictation

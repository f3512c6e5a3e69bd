// The chain record: a named list of automation steps, and the content of
// chains.json.
//
// A Chain is written with its keys in this order: id, name, steps, shortcut
// (only when set), showInRadial, createdAt, updatedAt. On reading only `id` is
// required; a null `shortcut` counts as absent, unknown keys are ignored and a
// repeated key makes the record unreadable.
//
// A ChainStep is an object tagged by "type", written first, then the step's
// own keys in the order of its struct below. Reading fails for a missing
// `type`, a type outside the thirteen, a missing required key or a value of
// the wrong type, and one unreadable step makes the whole chain unreadable.
// `matchMode` and `click` are kept as sent. A secret TypeText is stored like
// any other text; only the runner treats it apart.
//
// chains.json, pretty with a two-space indent:
//   {"chains": [Chain...], "ownerId": "<user id>"}    ownerId only when known
// An older file that is a bare array of chains reads as `chains` with no
// owner.
//
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_read.h"
#include "core/result.h"

namespace quillon::chains {

inline constexpr uint64_t kDefaultStepTimeoutMs = 15000;

struct LaunchApp {
  std::string exePath, args;
  bool operator==(const LaunchApp&) const = default;
};
struct LaunchQuicklaunch {
  std::string appId;
  bool runAutologin = false;
  bool operator==(const LaunchQuicklaunch&) const = default;
};
struct FocusWindow {
  std::string exeName;
  std::optional<std::string> titleContains;
  bool operator==(const FocusWindow&) const = default;
};
struct OcrClick {
  std::string query, click;
  uint64_t timeoutMs = kDefaultStepTimeoutMs;
  uint32_t occurrence = 1;
  std::string matchMode = "contains";
  bool operator==(const OcrClick&) const = default;
};
struct OcrWaitFor {
  std::string query;
  uint64_t timeoutMs = kDefaultStepTimeoutMs;
  std::string matchMode = "contains";
  bool operator==(const OcrWaitFor&) const = default;
};
struct TypeText {
  std::string text;
  bool secret = false;
  bool operator==(const TypeText&) const = default;
};
struct PressKey {
  std::string key;
  bool operator==(const PressKey&) const = default;
};
struct KeyCombo {
  std::string combo;
  bool operator==(const KeyCombo&) const = default;
};
struct Wait {
  uint64_t ms = 0;
  bool operator==(const Wait&) const = default;
};
struct ApplyWorkspace {
  std::string profileId;
  bool operator==(const ApplyWorkspace&) const = default;
};
struct ApplyMonitorProfile {
  std::string profileId;
  bool operator==(const ApplyMonitorProfile&) const = default;
};
struct ActivateFocusProfile {
  std::string profileId;
  bool operator==(const ActivateFocusProfile&) const = default;
};
struct ClipboardSet {
  std::string text;
  bool operator==(const ClipboardSet&) const = default;
};

using ChainStep = std::variant<LaunchApp, LaunchQuicklaunch, FocusWindow, OcrClick, OcrWaitFor, TypeText, PressKey,
                               KeyCombo, Wait, ApplyWorkspace, ApplyMonitorProfile, ActivateFocusProfile, ClipboardSet>;

struct Chain {
  std::string id;
  std::string name;
  std::vector<ChainStep> steps;
  std::optional<std::string> shortcut;
  bool showInRadial = false;
  std::string createdAt;
  std::string updatedAt;
  bool operator==(const Chain&) const = default;
};

struct ChainsData {
  std::vector<Chain> chains;
  std::optional<std::string> ownerId;
};

core::JsonResult<ChainStep> chain_step_read(const core::JsonValue& v, core::JsonForm form);
// A whole chain (a command argument or a file record).
core::JsonResult<Chain> chain_read(const core::JsonValue& v, core::JsonForm form);

// The file's text: the object form or the older bare array.
core::Result<ChainsData> chains_data_from_text(std::string_view text);
std::string chains_data_to_pretty_json(const ChainsData& d);

// Compact JSON of one chain (replies, the unchanged-content comparison).
std::string chain_to_json(const Chain& c);
nlohmann::ordered_json chain_value(const Chain& c);
nlohmann::ordered_json chains_value(const std::vector<Chain>& chains);

// The label of a step in the log and in "chain-status": never the text of a
// TypeText or ClipboardSet step, only its length in characters.
std::string chain_step_label(const ChainStep& step);

}  // namespace quillon::chains

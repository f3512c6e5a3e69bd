// The autorun records: sequences of steps that run after a sign-in on the
// device they are assigned to, the per-device assignments, the content of
// autorun.json, and the launch ledger autorun_ledger.json.
//
// Written forms (two-space indent; every member always written, in the
// orders of the structs below):
//   autorun.json   {"sequences": [...], "assignments": [...], "ownerId"}
//                  (ownerId only when known)
//   a step         {"type": "<kind>", ...its members}
//   the ledger     {"entries": [{pid, exePath, createdAtFiletime, name,
//                  freshlyLaunched}]}
// Reading: `id` of a sequence or an assignment is required, as are the
// members the step table marks; a step without `type` or of an unknown
// type, a `closeOnLogoff` outside "launched", "always", "never", or a
// repeated member fails the read. `delayMs` defaults to 2000.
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

namespace quillon::autorun {

enum class CloseOnLogoff { Launched, Always, Never };

struct ApplyMonitorProfile {
  std::string profileId;
  bool operator==(const ApplyMonitorProfile&) const = default;
};
struct ApplyWorkspace {
  std::string profileId;
  bool operator==(const ApplyWorkspace&) const = default;
};
struct LaunchQuicklaunch {
  std::string appId;
  CloseOnLogoff closeOnLogoff = CloseOnLogoff::Launched;
  bool operator==(const LaunchQuicklaunch&) const = default;
};
struct LaunchApp {
  std::string exePath;
  std::string args;
  CloseOnLogoff closeOnLogoff = CloseOnLogoff::Launched;
  bool operator==(const LaunchApp&) const = default;
};
struct RunChain {
  std::string chainId;
  bool operator==(const RunChain&) const = default;
};
struct Wait {
  uint64_t ms = 0;
  bool operator==(const Wait&) const = default;
};

using AutorunStep = std::variant<ApplyMonitorProfile, ApplyWorkspace, LaunchQuicklaunch, LaunchApp, RunChain, Wait>;

struct AutorunSequence {
  std::string id;
  std::string name;
  uint64_t delayMs = 2000;
  std::vector<AutorunStep> steps;
  std::string createdAt;
  std::string updatedAt;
  bool operator==(const AutorunSequence&) const = default;
};

struct AutorunDeviceAssignment {
  std::string id;  // the device fingerprint
  std::string deviceLabel;
  std::string sequenceId;
  std::string updatedAt;
  bool operator==(const AutorunDeviceAssignment&) const = default;
};

struct AutorunData {
  std::vector<AutorunSequence> sequences;
  std::vector<AutorunDeviceAssignment> assignments;
  std::optional<std::string> ownerId;
};

struct LedgerEntry {
  uint32_t pid = 0;
  std::string exePath;
  uint64_t createdAtFiletime = 0;
  std::string name;
  bool freshlyLaunched = false;
};
struct LedgerFile {
  std::vector<LedgerEntry> entries;
};

core::JsonResult<AutorunSequence> autorun_sequence_read(const core::JsonValue& v, core::JsonForm form);
core::Result<AutorunData> autorun_data_from_text(std::string_view text);
std::string autorun_data_to_pretty_json(const AutorunData& d);
nlohmann::ordered_json autorun_sequence_value(const AutorunSequence& s);
nlohmann::ordered_json autorun_assignments_value(const std::vector<AutorunDeviceAssignment>& a);

core::Result<LedgerFile> ledger_from_text(std::string_view text);
std::string ledger_to_pretty_json(const LedgerFile& l);

// "LaunchApp(<exePath>)", "RunChain(<id>)", "Wait(<ms>ms)", ...
std::string autorun_step_label(const AutorunStep& step);
// The last component of the path, or the whole path when it has none.
std::string exe_display_name(std::string_view path);

}  // namespace quillon::autorun

// The bodies of the autorun commands. The command table reads the arguments
// and applies the sign-in gate first. None emits an event; a started run
// emits "autorun-status". Any thread.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "autorun/autorun_record.h"
#include "core/result.h"

namespace quillon::autorun {

nlohmann::ordered_json autorun_get_state();
core::Result<nlohmann::ordered_json> autorun_upsert_sequence(AutorunSequence sequence);
core::Status autorun_delete_sequence(std::string id);
core::Status autorun_set_device_assignment(std::string sequence_id);
core::Status autorun_clear_device_assignment(std::string device_id);
core::Result<nlohmann::ordered_json> autorun_quicklaunch_apps();
void autorun_run_now(std::optional<std::string> sequence_id);
// Stops a run and processes the launch ledger (the command answers null).
void autorun_close_now();

}  // namespace quillon::autorun

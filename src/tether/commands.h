// The bodies of the tether commands of the command table (each behind the
// sign-in gate there): tether_status, tether_refresh (asynchronous: it waits
// for the phone book), tether_pair_decide and tether_prompt_get, which answer
// the status or the prompt view as JSON with its keys in order; and the
// receive folder's tether_receive_folder and tether_open_receive_folder.
// Any thread.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "core/json_read.h"
#include "core/result.h"
#include "tether/pairs/registry.h"

namespace quillon::tether {

nlohmann::ordered_json tether_status_command();
core::Result<nlohmann::ordered_json> tether_refresh_command();
// Records the answer (pairs not loaded: "pairing answers not loaded yet
// (Z-Crypt key missing)"; a failed save: its error), then forgets the
// changed warning, redials, emits the status, updates the prompt and
// answers the new status.
core::Result<nlohmann::ordered_json> tether_pair_decide_command(const std::string& device_fingerprint,
                                                                PairAnswer answer);
nlohmann::ordered_json tether_prompt_get_command();
// The folder received files go to, as text.
std::string tether_receive_folder_command();
// Creates the receive folder with its parents when missing, then opens it
// with the system; either failure is answered as its error text.
core::Status tether_open_receive_folder_command();

// The `answer` argument: one of "yes", "no", "never", "forget", as a string
// or as an object with that single key.
core::JsonResult<PairAnswer> pair_answer_from_json(const core::JsonValue& v);

}  // namespace quillon::tether

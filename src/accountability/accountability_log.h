// The check-in log, accountability_log.json in the data folder: the answers
// given to the check-in prompts, in time order. Neither synced nor tied to an
// account.
//
//   {"entries": [{"id", "timestamp", "interval_mins", "response"}...]}
// written whole, pretty with two-space indentation; all four keys required.
//
// A missing file is an empty log. A file that exists but cannot be read is
// set aside (<name>.invalid-<time>, ERROR line) at the failed read, so the
// log starts again empty instead of failing every read and save.
// Any thread; the timer thread is the only writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace quillon::accountability {

inline constexpr const char* kLogFile = "accountability_log.json";

struct AccountabilityLogEntry {
  std::string id;
  std::string timestamp;
  uint32_t interval_mins = 0;
  std::string response;
};

struct AccountabilityLogData {
  std::vector<AccountabilityLogEntry> entries;
};

core::Result<AccountabilityLogData> accountability_log_read();
// Appends one entry {new id, now, interval, response} and writes the file.
core::Status accountability_log_append(uint32_t interval_mins, const std::string& response);

// Commands (the table applies the sign-in gate).
core::Result<nlohmann::ordered_json> accountability_get_log();
core::Status accountability_clear_log();

}  // namespace quillon::accountability

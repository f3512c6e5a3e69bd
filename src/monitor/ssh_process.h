// Runs one of the system's OpenSSH programs (found on the search path) as an
// argument vector, never through a shell: standard input empty, standard
// output and standard error collected, no controlling terminal (so nothing
// can prompt), and waits for it to end. Any thread; blocks the caller.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace quillon::monitor {

struct ProcessOutcome {
  std::optional<int> exit_code;  // none when the program was ended by a signal
  std::string out;               // standard output, as written
  std::string err;               // standard error, as written
};

// The error is the system's reason when the program could not be started.
core::Result<ProcessOutcome> process_run(const std::vector<std::string>& argv);

}  // namespace quillon::monitor

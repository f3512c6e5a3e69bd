// What each start-up step costs: the run marks the end of every step, and
// once the program is ready one INFO line (target "startup") lists them,
//   "start-up steps: <step>=<ms> <step>=<ms> ... ready=<ms>"
// each the milliseconds since the previous mark, and ready the milliseconds
// since the first mark. bench/startup reads that line. Any thread; marks
// made after the line was written are dropped.
#pragma once

#include <string>
#include <string_view>

namespace quillon::lib {

// The first mark: the start of the run.
void startup_steps_begin();
void startup_step_done(std::string_view step);
// Writes the line (once).
void startup_steps_log_ready();
// The line's text as it stands (tests).
std::string startup_steps_text();

}  // namespace quillon::lib

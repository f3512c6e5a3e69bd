// The routing trace: the marks a routing pass leaves on its own thread (the
// lock taken, each step reached) and the step list they give at its end,
// which the slow-dispatch line shows. Thread-local; no locks.
#pragma once

#include <string>

namespace quillon::keyboard {

// The routing trace of the pass in progress on this thread.
void hook_trace_begin();
void hook_trace_mark(const char* label);
// Ends the pass: the step list ("lock:0.1,...,end:0.3") and the total ms.
struct HookTrace {
  double total_ms = 0;
  std::string steps;
};
HookTrace hook_trace_end();

}  // namespace quillon::keyboard

// Bounded busy-waiting for the hand-overs between the tap thread and the
// dispatch worker, which usually complete within microseconds: a thread that
// would otherwise sleep looks for the other side's answer first, since waking
// a sleeping thread costs more than the hand-over itself. Any thread may call
// it; `ready` must be cheap and must not block.
#pragma once

#include <thread>

namespace quillon::platform::macos {

// Asks `ready` until it answers true, at most spins + yields + 1 times: first
// spinning with the processor's pause hint (a pause is some nanoseconds to a
// few tens), then yielding the processor, so that on a busy machine the other
// side can run. Answers ready's last answer; the caller then blocks or gives up.
template <class Ready>
bool spin_until(Ready&& ready, int spins, int yields) {
  for (int i = 0; i < spins + yields; ++i) {
    if (ready()) return true;
#if defined(__x86_64__) || defined(__i386__)
    if (i < spins) {
      __builtin_ia32_pause();
      continue;
    }
#endif
    std::this_thread::yield();
  }
  return ready();
}

}  // namespace quillon::platform::macos

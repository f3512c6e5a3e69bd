// The modifier keys the system itself holds down: their generic flags in
// `synthetic_modifiers`, when the current held period began, and whether the
// orphan warning was given in it. Shared with the dispatch worker, which
// removes a flag when the user physically releases that modifier. Any thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace quillon::platform::macos {

struct SyntheticModifiers {
  std::atomic<uint64_t> mask{0};
  std::atomic<uint64_t> since_ms{0};  // 0 when none is held
  std::atomic<bool> warned{false};
};

SyntheticModifiers& synthetic_modifiers();
// Keeps since_ms in step with the new mask.
void synthetic_modifiers_track(uint64_t mask);
// Releases every synthetic modifier with a flags-changed key up (own thread).
void synthetic_modifiers_emergency_release();

}  // namespace quillon::platform::macos

// The pointer position the router last saw, in whole pixels, for the jobs
// that need it without asking the system (the radial and mouse menus, the
// deferred expansion flush). Any thread; lock-free.
#pragma once

#include <cstdint>
#include <utility>

namespace quillon::keyboard {

// Stores a movement's position (clamped to 32 bits, 0 for a non-number).
void pointer_cache_store(double x, double y);
// The cached position; when none was stored yet, the system's pointer
// position, which is then stored.
std::pair<int32_t, int32_t> pointer_location_cached();
// Tests: forgets the cached position.
void pointer_cache_reset();

}  // namespace quillon::keyboard

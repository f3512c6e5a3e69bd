// The library's clock: times are Unix milliseconds from the program's clock
// (whole seconds times 1000 plus the whole milliseconds of the current
// second). New ids are random version-4 UUIDs (crypto/uuid.h). Any thread.
#pragma once

#include <cstdint>
#include <string>

namespace quillon::references {

int64_t references_now_ms();

}  // namespace quillon::references

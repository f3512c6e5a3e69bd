#include "references/storage/now_and_ids.h"

#include <chrono>

#include "core/clock.h"

namespace quillon::references {

int64_t references_now_ms() {
  auto since = core::clock().utc_now().time_since_epoch();
  return std::chrono::floor<std::chrono::milliseconds>(since).count();
}

}  // namespace quillon::references

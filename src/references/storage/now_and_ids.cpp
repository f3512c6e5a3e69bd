#include "references/storage/now_and_ids.h"

#include <uuid/uuid.h>

#include <chrono>

#include "core/clock.h"

namespace quillon::references {

int64_t references_now_ms() {
  auto since = core::clock().utc_now().time_since_epoch();
  return std::chrono::floor<std::chrono::milliseconds>(since).count();
}

std::string new_uuid_v4() {
  uuid_t u;
  uuid_generate_random(u);
  char text[37];
  uuid_unparse_lower(u, text);
  return text;
}

}  // namespace quillon::references

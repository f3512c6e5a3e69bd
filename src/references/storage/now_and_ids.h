// The library's clock and new ids: times are Unix milliseconds from the
// program's clock (whole seconds times 1000 plus the whole milliseconds of
// the current second); ids of tags and folders are random version-4 UUIDs in
// their hyphenated lower-case form. Any thread.
#pragma once

#include <cstdint>
#include <string>

namespace quillon::references {

int64_t references_now_ms();
std::string new_uuid_v4();

}  // namespace quillon::references

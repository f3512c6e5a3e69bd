// Random identifiers: version-4 UUIDs as lower-case hyphenated text
// ("3f2b…-…"), for records, files, messages and probes alike. Any thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quillon::crypto {

std::string new_uuid_v4();
// `n` of them at once, their randomness drawn in a few large requests (an
// import makes one per entry).
std::vector<std::string> new_uuid_v4s(size_t n);

}  // namespace quillon::crypto

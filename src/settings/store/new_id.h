// Identifiers of new records: a random UUID, version 4, as lower-case
// hyphenated text. Any thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quillon::settings {

std::string new_record_id();
// `n` of them at once, their randomness drawn in a few large requests (an
// import makes one per entry).
std::vector<std::string> new_record_ids(size_t n);

}  // namespace quillon::settings

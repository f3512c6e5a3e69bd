// Identifiers of new records: a random UUID, version 4, as lower-case
// hyphenated text. Any thread.
#pragma once

#include <string>

namespace quillon::settings {

std::string new_record_id();

}  // namespace quillon::settings

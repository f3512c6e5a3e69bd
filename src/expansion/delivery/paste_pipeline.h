// Delivering a rich (HTML) expansion: delete the typed trigger, put the HTML
// with its plain-text alternative on the pasteboard (verified by reading it
// back), press Command-V, and give the user's pasteboard back 1000 ms later.
// When the pasteboard cannot be written and verified the plain text is typed
// instead and the pasteboard comes back 50 ms later. "{{cursor}}" markers are
// dropped: the caret stays at the end. Holds the text-acquisition lock for
// its whole run. Worker threads only.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/result.h"

namespace quillon::expansion {

// Errors: a Backspace, Command-V or typing failure as the platform reports it.
core::Status paste_expansion_pipeline(std::string_view html, uint64_t delete_count);

}  // namespace quillon::expansion

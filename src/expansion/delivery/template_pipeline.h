// Delivering a clipboard template: delete the typed trigger, write every
// flavour the template carries (plain text, HTML, RTF) to the pasteboard,
// verify the plain text by reading it back, press Command-V, and give the
// user's pasteboard back 1000 ms later. When the write cannot be verified the
// plain text is typed instead; a template without plain text is then not
// delivered at all. Holds the text-acquisition lock for its whole run.
// Worker threads only.
#pragma once

#include <cstdint>

#include "clipboard/clipboard_data.h"
#include "core/result.h"

namespace quillon::expansion {

core::Status template_expansion_pipeline(const clipboard::ClipboardData& data, uint64_t delete_count);

}  // namespace quillon::expansion

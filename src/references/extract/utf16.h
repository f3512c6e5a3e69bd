// UTF-16 as PDFium hands out texts, to UTF-8. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillon::references {

// None when the units are not valid UTF-16 (an unpaired surrogate).
std::optional<std::string> utf16_to_utf8(std::u16string_view units);

}  // namespace quillon::references

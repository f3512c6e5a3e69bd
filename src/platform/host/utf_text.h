// Text conversions between UTF-8 (our strings), UTF-16 (event strings and
// layout output, as CFString holds them) and UTF-32 (character positions).
// Invalid input becomes U+FFFD. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace quillon::platform::host {

std::u32string utf8_to_u32(std::string_view s);
std::string u32_to_utf8(std::u32string_view s);
std::u16string u32_to_u16(std::u32string_view s);
// Unpaired surrogates become U+FFFD.
std::u32string u16_to_u32(std::u16string_view s);
inline std::u16string utf8_to_u16(std::string_view s) { return u32_to_u16(utf8_to_u32(s)); }
inline std::string u16_to_utf8(std::u16string_view s) { return u32_to_utf8(u16_to_u32(s)); }

}  // namespace quillon::platform::host

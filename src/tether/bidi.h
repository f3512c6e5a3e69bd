// Names a peer supplies (an offered file name, a device label) are shown to
// the person and may become files. A bidirectional control character in them
// reorders what is shown: "\u202Egnp.exe" shows as "exe.png". These helpers
// take those characters out. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace quillon::tether {

// Whether the code point is one of Unicode's bidirectional controls: U+061C,
// U+200E, U+200F, U+202A to U+202E and U+2066 to U+2069.
bool tether_bidi_control(char32_t cp);
// The text without its bidirectional controls; everything else, ill-formed
// bytes included, is kept as it is.
std::string tether_strip_bidi(std::string_view text);

}  // namespace quillon::tether

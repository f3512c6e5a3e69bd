// Standard Base64 (RFC 4648 alphabet, '=' padding), as clipboard payloads carry
// RTF bytes. Decoding is strict: only canonical padded text is accepted (no
// white space, no missing padding, no stray bits in the last symbol). Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "clipboard/pasteboard_item.h"

namespace quillon::clipboard {

std::string base64_encode(const Bytes& bytes);
std::optional<Bytes> base64_decode(std::string_view text);

}  // namespace quillon::clipboard

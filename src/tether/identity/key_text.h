// The text forms of keys that tether shares between its parts:
//   key text    standard base64 with "=" padding (strict: canonical padding,
//               zero trailing bits); every 32-byte key and the 64-byte
//               certificate signature travel in it
//   key id      SHA-256 of the 32 key bytes, its first 8 bytes as 16
//               lower-case hex digits (the LAN's instance name, log lines)
//   key number  SHA-256 of the 32 key bytes, its first 12 bytes as six
//               groups of four upper-case hex digits separated by single
//               spaces (29 characters), shown to the user for comparing the
//               keys on two screens
// Pure functions; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "crypto/bytes.h"

namespace quillon::tether {

using Key32 = std::array<uint8_t, 32>;

std::string tether_key_text(crypto::ByteView bytes);
// The key of a key text of exactly 32 bytes; none for anything else.
std::optional<Key32> tether_key_decode(std::string_view text);
std::string tether_key_id(const Key32& key);
// The key number of a key text; none when it does not decode to 32 bytes.
std::optional<std::string> tether_key_fingerprint(std::string_view key_text);

// The first 6 characters of a device or key id (all of it when shorter), as
// log lines show them.
std::string tether_short_id(std::string_view id);

}  // namespace quillon::tether

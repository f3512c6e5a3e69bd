// SHA-256. Pure; any thread.
#pragma once

#include <array>

#include "crypto/bytes.h"

namespace quillon::crypto {

using Sha256 = std::array<uint8_t, 32>;
Sha256 sha256(ByteView data);
// Compares two byte strings in time that does not depend on where they differ.
bool equal_in_constant_time(ByteView a, ByteView b);

}  // namespace quillon::crypto

// Base64 text of binary values in the data files: the standard alphabet of
// RFC 4648 ("A"-"Z", "a"-"z", "0"-"9", "+", "/") with "=" padding. Decoding
// is strict: only the canonical text of some byte string is accepted (exact
// padding, zero bits after the last byte, no white space). Errors read
// "Base64 decode error: " followed by one of
//   "Invalid symbol <byte>, offset <n>."       a byte outside the alphabet, or
//                                              "=" before the end
//   "Invalid input length: <n>"                n symbols (padding not
//                                              counted) cannot be base64
//   "Invalid padding"                          padding missing or wrong
//   "Invalid last symbol <byte>, offset <n>."  the last symbol carries bits
//                                              beyond the data
// with byte values in decimal and offsets counted from 0. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "crypto/bytes.h"

namespace quillon::crypto {

std::string base64_encode(ByteView bytes);
core::Result<Bytes> base64_decode(std::string_view text);

}  // namespace quillon::crypto

// The ZCRY container: a whole data file sealed under the zcrypt key (the
// cloud copies notes.zc and unprotected_passwords.zc, tether's identity.zc
// and pairs.zc). Byte layout, with L the key-id length and n the payload's:
//
//   offset  size  field
//   0       4     magic "ZCRY"
//   4       1     format version, 1
//   5       1     payload type (ContainerPayloadType, 1 to 4)
//   6       1     flags, 0 (none defined)
//   7       1     key-id length L, 1 to 255
//   8       L     key id (UTF-8), the id of the zcrypt key that sealed it
//   8+L     12    nonce, fresh for every container
//   20+L    n+16  AES-256-GCM ciphertext of the payload, then the tag
//
// The associated data is the whole header, bytes 0 to 19+L: changing any
// header byte makes the container fail to open. There is no length field;
// the ciphertext runs to the end, so a container is n + L + 36 bytes and an
// empty payload gives the smallest one, L + 36.
//
// A reader expects one payload type and refuses the others; a container of
// another key id is refused before any decryption (no other key is tried).
// Any thread; the key is read from the slot once per call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"
#include "crypto/bytes.h"

namespace quillon::zcrypt {

enum class ContainerPayloadType : uint8_t {
  Notes = 1,
  UnprotectedPasswords = 2,
  TetherPairs = 3,
  TetherIdentity = 4,
};

// "Notes", "UnprotectedPasswords", "TetherPairs", "TetherIdentity".
std::string_view container_payload_type_name(ContainerPayloadType t);

// The parsed header; the views point into the container's bytes.
struct ContainerHeader {
  std::string key_id;
  crypto::ByteView header;      // bytes 0 to 19+L
  crypto::ByteView nonce;       // 12 bytes
  crypto::ByteView ciphertext;  // the rest, tag included (at least 16 bytes)
  ContainerPayloadType payload_type = ContainerPayloadType::Notes;
};

// Errors: "Z-Crypt key unavailable", "invalid key id length", "container
// encryption failed".
core::Result<crypto::Bytes> zcrypt_seal_container(crypto::ByteView payload, ContainerPayloadType type);

// Every structural check, no key needed. Errors, the first failing check
// deciding: "not a .zc container", "truncated .zc header", "unsupported .zc
// format version <n>", "unknown .zc payload type <n>", "unsupported .zc
// flags 0x<hh>", "truncated .zc container", "invalid .zc key id", "empty .zc
// key id".
core::Result<ContainerHeader> zcrypt_parse_header(crypto::ByteView container);

// Errors: the header's, "Z-Crypt key unavailable", ".zc sealed under
// '<container key id>', live key is '<held key id>'", ".zc payload type
// mismatch: expected <name>, found <name>", "container decryption failed
// (wrong key or tampered file)".
core::Result<crypto::Bytes> zcrypt_open_container(crypto::ByteView container, ContainerPayloadType expected);

}  // namespace quillon::zcrypt

// The credential file an enrolment writes onto a stick, and the key's secret.
//
// The secret is 32 random bytes written as 64 lower-case hex digits; the
// backend keeps only its `key_hash`, the lower-case hex SHA-256 of that text,
// and matches the secret against it at sign-in.
//
// usb.key holds a CredentialEnvelope, JSON with two-space indentation and no
// final newline:
//   {"version": 1, "salt": <base64 of 32 random bytes>,
//    "nonce": <base64 of the 12-byte AES-GCM nonce>,
//    "data": <base64 of the AES-256-GCM ciphertext and its 16-byte tag>}
// (standard padded base64). The plaintext is the CredentialPayload, compact
// JSON in this key order: {"v": 1, "key": <secret>, "email", "label"}. The
// key is Argon2id (the auth.dat parameters) of the volume identity's UTF-8
// bytes with the salt, so the file opens only on the stick it was written to.
//
// Pure apart from the random draws; any thread.
#pragma once

#include <string>

#include "core/result.h"
#include "usb_login/usb_volumes.h"

namespace quillon::usb_login {

struct UsbKeySecret {
  std::string secret;    // never logged or shown
  std::string key_hash;  // what the backend is given at enrolment
};
UsbKeySecret usb_key_secret_make();
std::string usb_key_hash(const std::string& secret);

struct CredentialPayload {
  std::string key;
  std::string email;
  std::string label;
};

// The envelope's text for this volume identity.
core::Result<std::string> usb_credential_seal(const std::string& volume_identity, const CredentialPayload& payload);

// Writes the credential onto the volume (creating ".zorva"), replacing an
// earlier one. Errors: "Invalid credential path", "Failed to create <folder>:
// <reason>", "Failed to write credential: <reason>", and the sealing's.
core::Status usb_credential_write(const UsbVolume& volume, const CredentialPayload& payload);

}  // namespace quillon::usb_login

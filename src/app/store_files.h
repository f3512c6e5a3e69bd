// Small helpers the JSON stores share: the file-name sanitizer, the device
// filter of per-device record lists, the one-time warning about a store file
// that belongs to another account, and 32 random bytes. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::app {

// A text safe as a file or folder name: forbidden characters become "_",
// control characters spaces, white space runs one space, at most 80
// characters, no trailing dots or spaces, "Untitled" when empty, and device
// names (CON, LPT1, ...) get a trailing "_".
std::string sanitize_file_name(std::string_view title);

// 32 bytes from the system's secure random source.
std::vector<uint8_t> random_bytes_32();

// True when a record with this deviceId belongs on this device.
bool keep_for_device(std::string_view device_id, std::string_view fingerprint);

// Warns once per file label (until the next user switch) when a store file's
// ownerId differs from the signed-in user's id. Loads go on regardless.
void ownership_check_foreign(std::string_view label, const std::optional<std::string>& owner_id);
// Empties the warning registry (a different account signed in).
void ownership_registry_clear();

}  // namespace quillon::app

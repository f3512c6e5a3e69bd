// The device fingerprint and device name this machine presents to the
// backend. The fingerprint is the lower-case hex SHA-256 of
//   machine id ":" "macos" ":" "x86_64" ":" device name [":root=" named data root]
// where the machine id is the machine's stable identifier (/etc/machine-id,
// the counterpart of the platform UUID) or, when there is none, host name ":"
// user name, and the named data root is the root ZORVA_DATA_ROOT chose at
// start (core::DataRoot). It also keys auth.dat, so a file opens only on the
// machine and data root that wrote it. The machine's identity comes from the environment
// (core::env()). Nothing is cached. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillon::auth {

// The machine id: the first line of the machine-id file trimmed of white
// space and double quotes, or host name ":" user name.
std::string machine_id_read();
// Reads a machine-id text (the file's content); none when it holds no id.
std::optional<std::string> machine_id_from_text(std::string_view text);
// The device name: the computer name when the system has one, else the host
// name when it is valid UTF-8, else "LocalHost". Never fails.
std::string device_name_compute();
// The fingerprint of this machine, computed afresh (never fails).
std::string device_fingerprint_compute();
// The fingerprint text before hashing, for a given machine id and device name
// (the data-root suffix is taken from the environment).
std::string device_fingerprint_source(std::string_view machine_id, std::string_view device_name);
// The signed-in session's fingerprint, else device_fingerprint_compute().
std::string device_fingerprint();

}  // namespace quillon::auth

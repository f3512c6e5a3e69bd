// The rules a received file follows, apart from the session: the name an
// offer may have on disk (no path survives it), the free name beside files
// already there, the receive folder, the size limit and the byte-count text
// of the feedback. Pure except where noted; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/env.h"

namespace quillon::tether {

inline constexpr size_t kMaxSavedNameBytes = 180;
inline constexpr size_t kMaxKeptExtensionBytes = 16;
inline constexpr uint64_t kDefaultMaxFileMb = 2048;
inline constexpr uint64_t kMaxFileMbCap = 1048576;
inline constexpr uint64_t kMiB = 1048576;
// The numbered names tried before the time stamp takes over.
inline constexpr uint64_t kLastNumberedName = 9999;
inline constexpr char kQuarantineAttr[] = "com.apple.quarantine";

// The offered name as it may be saved: the text after the last "/" or "\",
// the characters Windows and the terminal refuse replaced by "_", the
// bidirectional controls removed (they would show the name reordered), white space
// trimmed, trailing spaces and dots and leading dots removed, "file" when
// nothing is left, "_" before a reserved device name, at most 180 bytes
// (a short extension kept).
std::string tether_sanitize_name(std::string_view name);
// "<stem> (<n>)<ext>": the extension is the name from its last "." on unless
// that dot starts the name.
std::string tether_numbered_name(const std::string& name, uint64_t n);
// "1023 B", "2.5 MB", "12 MB" (units of 1024 without "i").
std::string tether_human_size(uint64_t bytes);
// The limit for a setting in MiB: min(mb, 1048576) MiB; 0 gives 1 MiB.
uint64_t tether_max_file_bytes_for(uint64_t mb);
// The limit of the `tetherMaxFileMb` setting (2048 MiB when it cannot be read).
uint64_t tether_max_file_bytes();
// The receive folder: `tetherFileFolder` trimmed when not empty, else
// ~/Downloads/Zorva, else the temporary folder's "Zorva" (reads the
// settings and the environment variables).
core::Path tether_receive_dir();
// The quarantine mark of a file received at `unix_seconds`.
std::string tether_quarantine_value(int64_t unix_seconds);

}  // namespace quillon::tether

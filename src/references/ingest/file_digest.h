// The SHA-256 digest of a file, read through the environment in chunks of
// 16384 bytes (a file is never read whole), as 64 lower-case hex digits.
// Any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quillon::references {

inline constexpr size_t kDigestChunkBytes = 16384;

// Errors: "Open PDF: <reason>" when the file cannot be opened (a missing file
// included), "Read PDF: <reason>" when a read fails.
core::Result<std::string> sha256_file_hex(const std::filesystem::path& path);

// Incremental SHA-256.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(std::string_view bytes);
  // The digest as 64 lower-case hex digits; the object is spent afterwards.
  std::string hex();

 private:
  void* ctx_;
};

}  // namespace quillon::references

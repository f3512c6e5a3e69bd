// The stored ZIP archive a file push makes of a selection with folders: a
// writer of our own, since every local header must declare the entry large
// (a ZIP64 extra field), which general archive libraries add only when an
// entry needs it.
//
// The layout, entry by entry, written front to back through a 1 MiB buffer
// (the output is never read back or rewound):
//   - local header: version needed 45, flags bit 11 (UTF-8 names) and, for a
//     file, bit 3 (the CRC-32 and the sizes follow the data); method 0
//     (stored); time 0 and DOS date 0x0021 (1980-01-01 00:00:00); CRC 0 and
//     both 32-bit sizes 0xFFFFFFFF; extra: ZIP64 (id 0x0001) with the two
//     sizes (zero for a file, whose data descriptor carries them), 16 bytes,
//     or 24 with the header offset once that offset no longer fits 32 bits;
//   - a file's bytes as they are, then its ZIP64 data descriptor
//     (0x08074b50, CRC-32, compressed and uncompressed size as 64 bits);
//   - central directory entry: made by Unix (3) version 45, the same flags,
//     method, time and date, the CRC, 32-bit sizes and offset 0xFFFFFFFF, a
//     ZIP64 extra with both sizes and the offset (24 bytes), external
//     attributes mode << 16 (0100644 for files, 040755 for folders, plus the
//     DOS folder bit 0x10);
//   - the ZIP64 end of central directory record and its locator, then the
//     end of central directory record (counts and offsets saturated).
// A folder entry's name ends in "/". Symbolic links are not written (the
// caller leaves them out).
//
// One thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/env.h"
#include "core/result.h"

namespace quillon::tether {

inline constexpr size_t kZipBufferBytes = size_t{1} << 20;
inline constexpr uint16_t kZipDosDate = 0x0021;
inline constexpr uint32_t kZipFileMode = 0100644;
inline constexpr uint32_t kZipDirMode = 040755;

class ZipWriter {
 public:
  // Writes to `out`, which must outlive the writer.
  explicit ZipWriter(core::WritableFile& out);

  // A folder entry; "/" is added to the name unless it ends in "/" or "\".
  core::Status add_dir(std::string name);
  // A file entry with everything `in` reads, to its end.
  core::Status add_file(const std::string& name, core::ReadableFile& in);
  // The central directory and the end records; the buffer is flushed (the
  // caller syncs and closes the file).
  core::Status finish();
  // Bytes of the archive so far (written or buffered).
  uint64_t size() const { return offset_; }

 private:
  struct Entry {
    std::string name;
    bool dir = false;
    uint32_t crc = 0;
    uint64_t size = 0;
    uint64_t offset = 0;
  };
  core::Status put(std::string_view bytes);
  core::Status flush();
  core::Status local_header(const Entry& e);

  core::WritableFile& out_;
  std::string buf_;
  uint64_t offset_ = 0;
  std::vector<Entry> entries_;
};

}  // namespace quillon::tether

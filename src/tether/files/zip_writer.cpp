#include "tether/files/zip_writer.h"

#include <zlib.h>

#include <algorithm>

namespace quillon::tether {

namespace {

constexpr uint32_t kLocalSig = 0x04034b50;
constexpr uint32_t kCentralSig = 0x02014b50;
constexpr uint32_t kDescriptorSig = 0x08074b50;
constexpr uint32_t kZip64EndSig = 0x06064b50;
constexpr uint32_t kZip64LocatorSig = 0x07064b50;
constexpr uint32_t kEndSig = 0x06054b50;
constexpr uint16_t kVersion = 45;
constexpr uint16_t kMadeBy = (3 << 8) | kVersion;  // Unix
constexpr uint16_t kFlagDescriptor = 1 << 3;
constexpr uint16_t kFlagUtf8 = 1 << 11;
constexpr uint16_t kZip64Id = 0x0001;
constexpr uint32_t kMax32 = 0xFFFFFFFF;
constexpr uint32_t kDosDirBit = 0x10;
constexpr size_t kReadBytes = 64 * 1024;

void le16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xff));
  s.push_back(static_cast<char>(v >> 8));
}
void le32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void le64(std::string& s, uint64_t v) {
  for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

}  // namespace

ZipWriter::ZipWriter(core::WritableFile& out) : out_(out) { buf_.reserve(kZipBufferBytes); }

core::Status ZipWriter::flush() {
  if (buf_.empty()) return core::ok_status();
  auto st = out_.append(buf_);
  buf_.clear();
  return st;
}

core::Status ZipWriter::put(std::string_view bytes) {
  offset_ += bytes.size();
  while (!bytes.empty()) {
    const size_t room = kZipBufferBytes - buf_.size();
    const size_t n = std::min(room, bytes.size());
    buf_.append(bytes.substr(0, n));
    bytes.remove_prefix(n);
    if (buf_.size() == kZipBufferBytes)
      if (auto st = flush(); !st) return st;
  }
  return core::ok_status();
}

core::Status ZipWriter::local_header(const Entry& e) {
  const bool far = e.offset > kMax32;
  std::string h;
  le32(h, kLocalSig);
  le16(h, kVersion);
  le16(h, static_cast<uint16_t>(kFlagUtf8 | (e.dir ? 0 : kFlagDescriptor)));
  le16(h, 0);  // stored
  le16(h, 0);  // 00:00:00
  le16(h, kZipDosDate);
  le32(h, 0);  // CRC: in the descriptor (a folder has none)
  le32(h, kMax32);
  le32(h, kMax32);
  le16(h, static_cast<uint16_t>(e.name.size()));
  le16(h, far ? 28 : 20);
  h += e.name;
  le16(h, kZip64Id);
  le16(h, far ? 24 : 16);
  le64(h, 0);
  le64(h, 0);
  if (far) le64(h, e.offset);
  return put(h);
}

core::Status ZipWriter::add_dir(std::string name) {
  if (name.empty() || (name.back() != '/' && name.back() != '\\')) name += '/';
  Entry e{std::move(name), true, 0, 0, offset_};
  if (e.name.size() > 0xFFFF) return core::err("name too long");
  if (auto st = local_header(e); !st) return st;
  entries_.push_back(std::move(e));
  return core::ok_status();
}

core::Status ZipWriter::add_file(const std::string& name, core::ReadableFile& in) {
  if (name.size() > 0xFFFF) return core::err("name too long");
  Entry e{name, false, 0, 0, offset_};
  if (auto st = local_header(e); !st) return st;
  std::string chunk(kReadBytes, '\0');
  uLong crc = ::crc32(0L, Z_NULL, 0);
  while (true) {
    auto got = in.read(chunk.data(), chunk.size());
    if (!got) return core::err("read: " + got.error());
    if (*got == 0) break;
    crc = ::crc32(crc, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(*got));
    e.size += *got;
    if (auto st = put(std::string_view(chunk.data(), *got)); !st) return st;
  }
  e.crc = static_cast<uint32_t>(crc);
  std::string d;
  le32(d, kDescriptorSig);
  le32(d, e.crc);
  le64(d, e.size);
  le64(d, e.size);
  if (auto st = put(d); !st) return st;
  entries_.push_back(std::move(e));
  return core::ok_status();
}

core::Status ZipWriter::finish() {
  const uint64_t cd_start = offset_;
  for (const auto& e : entries_) {
    std::string c;
    le32(c, kCentralSig);
    le16(c, kMadeBy);
    le16(c, kVersion);
    le16(c, static_cast<uint16_t>(kFlagUtf8 | (e.dir ? 0 : kFlagDescriptor)));
    le16(c, 0);
    le16(c, 0);
    le16(c, kZipDosDate);
    le32(c, e.crc);
    le32(c, kMax32);
    le32(c, kMax32);
    le16(c, static_cast<uint16_t>(e.name.size()));
    le16(c, 28);
    le16(c, 0);  // comment
    le16(c, 0);  // disk
    le16(c, 0);  // internal attributes
    le32(c, e.dir ? (kZipDirMode << 16) | kDosDirBit : kZipFileMode << 16);
    le32(c, kMax32);
    c += e.name;
    le16(c, kZip64Id);
    le16(c, 24);
    le64(c, e.size);
    le64(c, e.size);
    le64(c, e.offset);
    if (auto st = put(c); !st) return st;
  }
  const uint64_t cd_size = offset_ - cd_start;
  const uint64_t end64_at = offset_;
  const uint64_t n = entries_.size();
  std::string t;
  le32(t, kZip64EndSig);
  le64(t, 44);
  le16(t, kMadeBy);
  le16(t, kVersion);
  le32(t, 0);
  le32(t, 0);
  le64(t, n);
  le64(t, n);
  le64(t, cd_size);
  le64(t, cd_start);
  le32(t, kZip64LocatorSig);
  le32(t, 0);
  le64(t, end64_at);
  le32(t, 1);
  le32(t, kEndSig);
  le16(t, 0);
  le16(t, 0);
  le16(t, static_cast<uint16_t>(std::min<uint64_t>(n, 0xFFFF)));
  le16(t, static_cast<uint16_t>(std::min<uint64_t>(n, 0xFFFF)));
  le32(t, static_cast<uint32_t>(std::min<uint64_t>(cd_size, kMax32)));
  le32(t, static_cast<uint32_t>(std::min<uint64_t>(cd_start, kMax32)));
  le16(t, 0);
  if (auto st = put(t); !st) return st;
  return flush();
}

}  // namespace quillon::tether

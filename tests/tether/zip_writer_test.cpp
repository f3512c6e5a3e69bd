// The stored ZIP of a file push, read back by an independent reader
// (libzip, with its consistency checks on): names, contents, CRCs and the
// Unix modes of a table of entries (empty file, a file across the 1 MiB
// buffer, a non-ASCII name, nested folders); and the raw layout every local
// header must have: stored, DOS date 0x0021, time 0, the sizes declared
// through a 16-byte ZIP64 extra field.
#include <gtest/gtest.h>

#include <zip.h>

#include <cstring>
#include <map>

#include "core/env.h"
#include "support/temp_dir.h"
#include "tether/files/zip_writer.h"

namespace quillon::tether {
namespace {

using quillon::testing::read_file;
using quillon::testing::TempDir;
using quillon::testing::write_file;

uint16_t u16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}
uint32_t u32(const std::string& b, size_t at) { return u16(b, at) | static_cast<uint32_t>(u16(b, at + 2)) << 16; }

// A readable file over a string.
class StringFile final : public core::ReadableFile {
 public:
  explicit StringFile(std::string s) : s_(std::move(s)) {}
  core::Result<size_t> read(char* buf, size_t n) override {
    const size_t k = std::min(n, s_.size() - at_);
    std::memcpy(buf, s_.data() + at_, k);
    at_ += k;
    return k;
  }

 private:
  std::string s_;
  size_t at_ = 0;
};

struct Item {
  std::string name;
  bool dir;
  std::string content;
};

TEST(ZipWriter, ArchivesReadBackWithTheirContentsAndModes) {
  std::string big(kZipBufferBytes + 12345, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
  const std::vector<Item> items = {
      {"photos", true, ""},
      {"photos/empty.txt", false, ""},
      {"photos/big.bin", false, big},
      {"photos/sub\\", true, ""},
      {"photos/été.md", false, "# summer\n"},
  };
  TempDir dir;
  const auto path = dir / "out.zip";
  {
    auto f = core::env().open_writable(path, core::OpenMode::Truncate, 0644);
    ASSERT_TRUE(f) << f.error();
    ZipWriter zip(**f);
    for (const auto& it : items) {
      if (it.dir) {
        ASSERT_TRUE(zip.add_dir(it.name));
      } else {
        StringFile in(it.content);
        ASSERT_TRUE(zip.add_file(it.name, in));
      }
    }
    ASSERT_TRUE(zip.finish());
    ASSERT_TRUE((*f)->close());
    EXPECT_EQ(zip.size(), std::filesystem::file_size(path));
  }

  int error = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  ASSERT_NE(z, nullptr) << "libzip error " << error;
  ASSERT_EQ(zip_get_num_entries(z, 0), static_cast<zip_int64_t>(items.size()));
  const std::map<std::string, std::string> names = {{"photos", "photos/"}, {"photos/sub\\", "photos/sub\\"}};
  for (size_t i = 0; i < items.size(); ++i) {
    const auto& it = items[i];
    const std::string want = names.count(it.name) ? names.at(it.name) : it.name;
    zip_stat_t st;
    ASSERT_EQ(zip_stat_index(z, i, 0, &st), 0);
    EXPECT_EQ(std::string(st.name), want);
    EXPECT_EQ(st.comp_method, ZIP_CM_STORE) << want;
    EXPECT_EQ(st.size, it.content.size()) << want;
    zip_uint8_t os = 0;
    zip_uint32_t attr = 0;
    ASSERT_EQ(zip_file_get_external_attributes(z, i, 0, &os, &attr), 0);
    EXPECT_EQ(os, ZIP_OPSYS_UNIX);
    EXPECT_EQ(attr >> 16, it.dir ? 040755u : 0100644u) << want;
    if (it.dir) continue;
    zip_file_t* f = zip_fopen_index(z, i, 0);
    ASSERT_NE(f, nullptr) << zip_strerror(z);
    std::string got(it.content.size() + 1, '\0');
    const zip_int64_t n = zip_fread(f, got.data(), got.size());
    EXPECT_EQ(zip_fclose(f), 0) << "the CRC matches";
    ASSERT_EQ(n, static_cast<zip_int64_t>(it.content.size()));
    got.resize(static_cast<size_t>(n));
    EXPECT_TRUE(got == it.content) << want;
  }
  zip_close(z);

  // Every local header, walked front to back.
  const std::string raw = read_file(path);
  size_t at = 0;
  for (const auto& it : items) {
    SCOPED_TRACE(it.name);
    ASSERT_EQ(u32(raw, at), 0x04034b50u);
    EXPECT_EQ(u16(raw, at + 6) & 0x0008, it.dir ? 0 : 0x0008) << "a file's CRC follows its data";
    EXPECT_EQ(u16(raw, at + 8), 0) << "stored";
    EXPECT_EQ(u16(raw, at + 10), 0) << "time";
    EXPECT_EQ(u16(raw, at + 12), 0x0021) << "1980-01-01";
    EXPECT_EQ(u32(raw, at + 18), 0xFFFFFFFFu);
    EXPECT_EQ(u32(raw, at + 22), 0xFFFFFFFFu);
    const uint16_t name_len = u16(raw, at + 26), extra_len = u16(raw, at + 28);
    ASSERT_EQ(extra_len, 20);
    const size_t extra = at + 30 + name_len;
    EXPECT_EQ(u16(raw, extra), 0x0001) << "ZIP64";
    EXPECT_EQ(u16(raw, extra + 2), 16);
    at = extra + extra_len + it.content.size();
    if (!it.dir) {
      ASSERT_EQ(u32(raw, at), 0x08074b50u);
      at += 24;
    }
  }
  EXPECT_EQ(u32(raw, at), 0x02014b50u) << "the central directory follows the last entry";
}

// A write failure reaches the caller.
TEST(ZipWriter, AWriteFailureIsTheResult) {
  class Failing final : public core::WritableFile {
   public:
    core::Status append(std::string_view) override { return core::err("No space left on device"); }
    core::Status sync() override { return core::ok_status(); }
    core::Status close() override { return core::ok_status(); }
  } out;
  ZipWriter zip(out);
  StringFile in(std::string(kZipBufferBytes, 'x'));
  auto st = zip.add_file("a", in);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "No space left on device");
}

}  // namespace
}  // namespace quillon::tether

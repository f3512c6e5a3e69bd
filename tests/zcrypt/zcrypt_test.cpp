// The zcrypt key slot and the ZCRY container: the slot holds the key masked
// and logs only what it must; a container opens only under the held key, for
// the expected type, with every header and ciphertext byte intact.
#include <gmock/gmock.h>

#include "app/logger.h"
#include "crypto/key_protection.h"
#include "support/temp_dir.h"
#include "zcrypt/container/container.h"
#include "zcrypt/key_slot.h"
#include "support/data_root.h"

namespace quillon::zcrypt {
namespace {

using ::testing::HasSubstr;
using crypto::Bytes;

class Zcrypt : public ::testing::Test {
 protected:
  void SetUp() override {
    crypto::key_protection_reset_for_testing();
    app::session_log_reset_for_testing();
    app::session_log_init();
    install("nk:key-1", 0x11);
  }
  void TearDown() override {
    zcrypt_key_clear();
    crypto::key_protection_reset_for_testing();
    app::session_log_reset_for_testing();
  }
  static void install(const std::string& id, uint8_t fill) {
    crypto::Key32 k;
    k.fill(fill);
    zcrypt_key_install(id, k);
  }
  static std::string log() { return quillon::testing::read_file(*app::session_log_path()); }
  static Bytes seal(std::string_view payload, ContainerPayloadType t = ContainerPayloadType::Notes) {
    auto c = zcrypt_seal_container(crypto::as_bytes(payload), t);
    EXPECT_TRUE(c.ok()) << c.error();
    return c.ok() ? *c : Bytes{};
  }

  quillon::testing::TempDir root_;
  quillon::testing::TestDataRoot data_{root_.path()};
};

TEST_F(Zcrypt, TheSlotHoldsTheKeyUntilClearedAndLogsTheClearOnce) {
  EXPECT_TRUE(zcrypt_key_present());
  EXPECT_EQ(zcrypt_key_id(), "nk:key-1");
  crypto::Key32 expected;
  expected.fill(0x11);
  EXPECT_EQ(zcrypt_key(), expected);
  zcrypt_fetch_attempted().store(true);

  zcrypt_key_clear();
  EXPECT_FALSE(zcrypt_key_present());
  EXPECT_FALSE(zcrypt_key_id());
  EXPECT_FALSE(zcrypt_key());
  EXPECT_FALSE(zcrypt_fetch_attempted().load());
  zcrypt_key_clear();
  std::string text = log();
  size_t first = text.find("[zcrypt] Z-Crypt key cleared from memory");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(text.find("Z-Crypt key cleared", first + 20), std::string::npos) << "a second clear logs nothing";

  auto s = zcrypt_seal_container({}, ContainerPayloadType::Notes);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "Z-Crypt key unavailable");
  const std::string header("ZCRY\x01\x01\x00\x07nk:key", 15);
  Bytes c(header.begin(), header.end());
  c.resize(8 + 7 + 36, 0);
  auto o = zcrypt_open_container(c, ContainerPayloadType::Notes);
  ASSERT_FALSE(o.ok());
  EXPECT_EQ(o.error(), "Z-Crypt key unavailable");
}

TEST_F(Zcrypt, AKeyThatCannotBeProtectedIsNotKept) {
  zcrypt_key_clear();
  crypto::key_protection_reset_for_testing([](void*, size_t) -> core::Status { return core::err("no memlock"); });
  crypto::Key32 k;
  k.fill(3);
  zcrypt_key_install("nk:key-2", k);
  EXPECT_EQ(k, crypto::Key32{});
  EXPECT_FALSE(zcrypt_key_present());
  EXPECT_THAT(log(), HasSubstr("ERROR [pid="));
  EXPECT_THAT(log(), HasSubstr("[zcrypt] key not kept, sealed data stays encrypted: in-memory key protection unavailable"));
}

TEST_F(Zcrypt, AContainerOpensBackAndAnEmptyPayloadIsLPlus36Bytes) {
  Bytes c = seal("{\"notes\":[]}", ContainerPayloadType::TetherPairs);
  EXPECT_EQ(c.size(), 12 + 8 + 36u);
  EXPECT_EQ(crypto::as_text(crypto::ByteView(c).first(8)), std::string("ZCRY\x01\x03\x00\x08", 8));
  auto back = zcrypt_open_container(c, ContainerPayloadType::TetherPairs);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(crypto::as_text(*back), "{\"notes\":[]}");
  EXPECT_NE(seal("{\"notes\":[]}", ContainerPayloadType::TetherPairs), c) << "a fresh nonce each time";

  Bytes empty = seal("");
  EXPECT_EQ(empty.size(), 8 + 36u);
  auto opened = zcrypt_open_container(empty, ContainerPayloadType::Notes);
  ASSERT_TRUE(opened.ok());
  EXPECT_TRUE(opened->empty());
}

TEST_F(Zcrypt, KeyIdsUpTo255BytesSeal) {
  install(std::string(255, 'k'), 0x22);
  Bytes c = seal("x");
  EXPECT_EQ(c[7], 255);
  EXPECT_TRUE(zcrypt_open_container(c, ContainerPayloadType::Notes).ok());
  install(std::string(256, 'k'), 0x22);
  auto r = zcrypt_seal_container(crypto::as_bytes("x"), ContainerPayloadType::Notes);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "invalid key id length");
}

TEST_F(Zcrypt, MalformedHeadersAreNamedByTheFirstFailingCheck) {
  const Bytes good = seal("payload");  // L = 8
  auto with = [&](size_t at, uint8_t v) {
    Bytes b = good;
    b[at] = v;
    return b;
  };
  auto prefix = [&](size_t n) { return Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)); };
  Bytes empty_id = {'Z', 'C', 'R', 'Y', 1, 1, 0, 0};
  empty_id.resize(36, 0);
  const struct {
    const char* what;
    Bytes bytes;
    const char* error;
  } cases[] = {
      {"nothing", {}, "not a .zc container"},
      {"three bytes", prefix(3), "not a .zc container"},
      {"another magic", with(0, 'X'), "not a .zc container"},
      {"magic and three bytes", prefix(7), "truncated .zc header"},
      {"version 2", with(4, 2), "unsupported .zc format version 2"},
      {"type 0", with(5, 0), "unknown .zc payload type 0"},
      {"type 5", with(5, 5), "unknown .zc payload type 5"},
      {"flags 1", with(6, 1), "unsupported .zc flags 0x01"},
      {"flags 0xab", with(6, 0xab), "unsupported .zc flags 0xab"},
      {"one byte short", prefix(8 + 36 - 1), "truncated .zc container"},
      {"key id not UTF-8", with(9, 0xff), "invalid .zc key id"},
      {"empty key id", empty_id, "empty .zc key id"},
  };
  for (const auto& c : cases) {
    auto h = zcrypt_parse_header(c.bytes);
    ASSERT_FALSE(h.ok()) << c.what;
    EXPECT_EQ(h.error(), c.error) << c.what;
    auto o = zcrypt_open_container(c.bytes, ContainerPayloadType::Notes);
    ASSERT_FALSE(o.ok()) << c.what;
    EXPECT_EQ(o.error(), c.error) << c.what << ": opening answers the parse error unchanged";
  }
}

TEST_F(Zcrypt, TheKeyIdIsCheckedBeforeTheTypeAndEveryOtherByteBeforeThePayload) {
  Bytes pairs = seal("p", ContainerPayloadType::TetherPairs);
  auto mismatch = zcrypt_open_container(pairs, ContainerPayloadType::TetherIdentity);
  ASSERT_FALSE(mismatch.ok());
  EXPECT_EQ(mismatch.error(), ".zc payload type mismatch: expected TetherIdentity, found TetherPairs");

  install("nk:key-9", 0x11);  // the same key bytes under another id
  auto other = zcrypt_open_container(pairs, ContainerPayloadType::TetherIdentity);
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error(), ".zc sealed under 'nk:key-1', live key is 'nk:key-9'");

  install("nk:key-1", 0x11);
  const Bytes good = seal("secret payload");
  const size_t nonce_at = 8 + 8, ct_at = nonce_at + 12;
  for (size_t at : {nonce_at, nonce_at + 11, ct_at, good.size() - 17, good.size() - 1}) {
    Bytes b = good;
    b[at] ^= 0x80;
    auto r = zcrypt_open_container(b, ContainerPayloadType::Notes);
    ASSERT_FALSE(r.ok()) << at;
    EXPECT_EQ(r.error(), "container decryption failed (wrong key or tampered file)") << at;
  }
  install("nk:key-1", 0x12);  // same id, another key
  auto wrong = zcrypt_open_container(good, ContainerPayloadType::Notes);
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error(), "container decryption failed (wrong key or tampered file)");
}

}  // namespace
}  // namespace quillon::zcrypt

// The device identity in identity.zc: load-or-create while the zcrypt key is
// held, the file's read rules, and a file that does not read being set
// aside (never overwritten) before a new key replaces it.
#include <filesystem>

#include "core/env.h"
#include "crypto/base64.h"
#include "fixture.h"
#include "tether/identity/device_identity.h"
#include "tether/state_files.h"
#include "zcrypt/container/container.h"

namespace quillon::tether {
namespace {

namespace fs = std::filesystem;

class Identity : public test::TetherFiles {
 protected:
  void SetUp() override {
    TetherFiles::SetUp();
    tether_state_files_reset_for_testing();
    tether_identity_cache_clear();
  }
  void TearDown() override {
    tether_identity_cache_clear();
    TetherFiles::TearDown();
  }
  fs::path file() const { return data() / "tether" / "u1" / "identity.zc"; }
  std::vector<std::string> set_aside() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(file().parent_path()))
      if (e.path().filename().string().starts_with("identity.zc.invalid-")) out.push_back(e.path().string());
    return out;
  }
  void write_sealed(const std::string& plain) {
    auto sealed = zcrypt::zcrypt_seal_container(crypto::as_bytes(plain), zcrypt::ContainerPayloadType::TetherIdentity);
    ASSERT_TRUE(sealed.ok());
    fs::create_directories(file().parent_path());
    ASSERT_TRUE(core::env().write_file_atomic(file(), crypto::as_text(*sealed)));
  }
};

TEST_F(Identity, ReadRulesOfThePlaintext) {
  const std::string seed = crypto::base64_encode(crypto::Bytes(32, 5));
  const std::pair<std::string, std::string> cases[] = {
      {R"({"version":1,"seed":")" + seed + R"(","wrap":"none","createdAt":"t","extra":[1]})", ""},
      {R"([7,")" + seed + R"(","none","t"])", ""},
      {R"({"version":1,"seed":")" + seed + R"(","wrap":"None","createdAt":"t"})", "unsupported wrap 'None'"},
      {R"({"version":1,"seed":")" + seed + R"(","wrap":"none"})", "missing field `createdAt`"},
      {R"({"version":1,"version":1,"seed":")" + seed + R"(","wrap":"none","createdAt":"t"})", "duplicate field `version`"},
      {R"({"version":1,"seed":")" + crypto::base64_encode(crypto::Bytes(31, 5)) + R"(","wrap":"none","createdAt":"t"})",
       "seed is not 32 bytes"},
      {R"({"version":1,"seed":"AAA","wrap":"none","createdAt":"t"})", "Base64 decode error"},
  };
  for (const auto& [text, error] : cases) {
    auto r = tether_identity_file_seed(text);
    if (error.empty()) {
      ASSERT_TRUE(r.ok()) << text << ": " << r.error();
      EXPECT_EQ(crypto::Bytes(r->begin(), r->end()), crypto::Bytes(32, 5));
    } else {
      ASSERT_FALSE(r.ok()) << text;
      EXPECT_NE(r.error().find(error), std::string::npos) << r.error();
    }
  }
}

TEST_F(Identity, CreatedOnceKeptAcrossLoadsAndOnlyWhileTheKeyIsHeld) {
  sign_in("u1");
  EXPECT_EQ(tether_identity_load(), nullptr) << "no zcrypt key: nothing is opened or written";
  EXPECT_FALSE(fs::exists(file()));

  hold_key();
  auto first = tether_identity_load();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(fs::exists(file()));
  EXPECT_NE(log().find("device key generated"), std::string::npos);
  EXPECT_EQ(log().find(crypto::base64_encode(first->seed)), std::string::npos) << "the seed never reaches the log";

  tether_identity_cache_clear();
  auto again = tether_identity_load();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->public_key, first->public_key);
  EXPECT_EQ(again->public_key, *tether_device_public_key(again->seed));
}

TEST_F(Identity, AFileThatDoesNotReadIsSetAsideBeforeANewKey) {
  sign_in("u1");
  hold_key();
  write_sealed(R"({"version":1,"seed":"AAAA","wrap":"yubikey","createdAt":"t"})");
  const std::string old_bytes = quillon::testing::read_file(file());
  auto id = tether_identity_load();
  ASSERT_NE(id, nullptr);
  auto aside = set_aside();
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(quillon::testing::read_file(aside[0]), old_bytes);
  EXPECT_NE(log().find("device key file unreadable (unsupported wrap 'yubikey') \u2014 generating a new key"),
            std::string::npos);
  EXPECT_NE(log().find("could not be read"), std::string::npos);

  // Sealed under another key: the same.
  tether_identity_cache_clear();
  hold_key(0x43, "nk:two");
  auto other = tether_identity_load();
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other->public_key, id->public_key);
  EXPECT_EQ(set_aside().size(), 2u);
}

}  // namespace
}  // namespace quillon::tether

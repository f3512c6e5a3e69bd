// auth.dat: written 0600 under a key bound to this machine and data root,
// read back into the session slot; a file that does not decrypt is left
// where it is, a damaged one is set aside, and the slot keeps what it had.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <atomic>
#include <thread>

#include <gmock/gmock.h>

#include "account_fixture.h"
#include "auth/auth_file.h"
#include "core/rfc3339.h"
#include "crypto/aead.h"
#include "crypto/base64.h"
#include "support/data_root.h"

namespace quillon::auth::testing {
namespace {

bool auth_save_and_log() {
  app::session_log_init();
  return auth_state_save(AuthState{"user-1", "a@example.com", "t", device_fingerprint_compute(), "x"}).ok();
}

using ::testing::HasSubstr;
using ::testing::StartsWith;

AuthState sample(const std::string& user = "user-1") {
  return AuthState{user, "a@example.com", "secret-token-xyz", device_fingerprint_compute(),
                   "2026-12-14T18:54:32+00:00"};
}

// Writes auth.dat holding `json`, sealed under this machine's key.
void write_sealed(const std::string& json) {
  auto key = auth_file_key(device_fingerprint_compute());
  ASSERT_TRUE(key.ok());
  auto sealed = crypto::aes_gcm_seal(crypto::as_bytes(json), *key);
  ASSERT_TRUE(sealed.ok());
  crypto::Bytes bytes = sealed->nonce;
  bytes.insert(bytes.end(), sealed->ciphertext.begin(), sealed->ciphertext.end());
  write_file(auth_file_path(), crypto::base64_encode(bytes));
}

using AuthFileTest = AccountTest;

TEST_F(AuthFileTest, SavedStateLoadsBackAndTheFileIsPrivateAndOpaque) {
  AuthState s = sample();
  ASSERT_TRUE(auth_state_save(s).ok());
  std::string first = read_file(auth_file_path());
  struct stat st {};
  ASSERT_EQ(stat(auth_file_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(first.find("secret-token-xyz"), std::string::npos);
  EXPECT_EQ(first.find('\n'), std::string::npos);

  ASSERT_TRUE(auth_state_load().ok());
  auto got = auth_session_get();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->user_id, "user-1");
  EXPECT_EQ(got->session_token, "secret-token-xyz");
  EXPECT_EQ(got->lastVerified, "2026-12-14T18:54:32+00:00");

  // A second save uses a new nonce: a different file that loads as well.
  ASSERT_TRUE(auth_state_save(sample("user-2")).ok());
  EXPECT_NE(read_file(auth_file_path()), first);
  ASSERT_TRUE(auth_state_load().ok());
  EXPECT_EQ(auth_session_get()->user_id, "user-2");
}

// Start-up loads auth.dat beside everything else: a reader that comes while
// the load runs waits for it and sees the loaded account, never the empty
// slot before it.
TEST_F(AuthFileTest, AReaderDuringTheStartUpLoadSeesItsOutcome) {
  ASSERT_TRUE(auth_state_save(sample("loaded")).ok());
  auth_session_clear();
  auth_file_key_prefetch_start();
  auth_session_loading_begin();
  std::optional<AuthState> seen;
  std::atomic<bool> reading{false};
  std::thread reader([&] {
    reading = true;
    seen = auth_session_get();
  });
  while (!reading) std::this_thread::yield();
  auth_file_key_prefetch_join();
  ASSERT_TRUE(auth_state_load().ok());
  auth_session_loading_end();
  reader.join();
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->user_id, "loaded");
}

TEST_F(AuthFileTest, MissingFileLoadsAsSignedOutWithoutTouchingTheSlot) {
  EXPECT_TRUE(auth_state_load().ok());
  EXPECT_FALSE(auth_session_get().has_value());
  auth_session_set(sample("kept"));
  EXPECT_TRUE(auth_state_load().ok());
  EXPECT_EQ(auth_session_get()->user_id, "kept");
}

TEST_F(AuthFileTest, UnreadableFilesFailWithTheirTextAndStayInPlace) {
  ASSERT_TRUE(auth_state_save(sample()).ok());
  std::string good = read_file(auth_file_path());
  struct Case {
    const char* name;
    std::function<void()> prepare;
    const char* prefix;
    bool set_aside;
  } cases[] = {
      {"line end appended", [&] { write_file(auth_file_path(), good + "\n"); }, "Base64 decode error: ", true},
      {"not base64", [&] { write_file(auth_file_path(), "not base64!"); }, "Base64 decode error: ", true},
      {"too short", [&] { write_file(auth_file_path(), crypto::base64_encode(crypto::Bytes(11, 7))); }, "Invalid auth file format", true},
      {"damaged", [&] {
         auto b = crypto::base64_decode(good);
         (*b)[20] ^= 1;
         write_file(auth_file_path(), crypto::base64_encode(*b));
       }, "Decryption error: ", false},
      {"another machine", [&] {
         write_file(auth_file_path(), good);
         set_machine_id("machine-two");
       }, "Decryption error: ", false},
      {"missing key", [&] {
         write_sealed(R"({"user_id":"u","email":"e","session_token":"t","device_fingerprint":"f"})");
       }, "Failed to parse auth state: missing field `lastVerified`", true},
      {"key twice", [&] {
         write_sealed(R"({"user_id":"u","user_id":"v","email":"e","session_token":"t","device_fingerprint":"f","lastVerified":"x"})");
       }, "Failed to parse auth state: duplicate field `user_id`", true},
      {"trailing text", [&] {
         write_sealed(R"({"user_id":"u","email":"e","session_token":"t","device_fingerprint":"f","lastVerified":"x"} x)");
       }, "Failed to parse auth state: trailing characters", true},
  };
  for (const auto& c : cases) {
    set_machine_id("machine-one");
    for (const auto& e : std::filesystem::directory_iterator(data()))
      if (e.path().filename().string().starts_with("auth.dat.invalid-")) std::filesystem::remove(e.path());
    auth_session_set(sample("before"));
    c.prepare();
    std::string on_disk = read_file(auth_file_path());
    auto st = auth_state_load();
    ASSERT_FALSE(st.ok()) << c.name;
    EXPECT_THAT(st.error(), StartsWith(c.prefix)) << c.name;
    EXPECT_EQ(auth_session_get()->user_id, "before") << c.name;
    if (c.set_aside) {
      EXPECT_FALSE(std::filesystem::exists(auth_file_path())) << c.name;
      bool found = false;
      for (const auto& e : std::filesystem::directory_iterator(data()))
        if (e.path().filename().string().starts_with("auth.dat.invalid-"))
          found = read_file(e.path()) == on_disk;
      EXPECT_TRUE(found) << c.name;
    } else {
      EXPECT_EQ(read_file(auth_file_path()), on_disk) << c.name;
    }
  }
}

// The machine of the fixture, where auth.dat cannot be opened (mode 000 for
// a user that is not root).
class NoReadEnv final : public quillon::testing::ForwardingEnv {
 public:
  using ForwardingEnv::ForwardingEnv;
  core::Result<std::unique_ptr<core::ReadableFile>> open_readable(const core::Path& p) override {
    if (p.filename() == "auth.dat") return core::err(std::strerror(EACCES));
    return ForwardingEnv::open_readable(p);
  }
};

TEST_F(AuthFileTest, AFileThatCannotBeOpenedIsLoggedAtErrorAndSetAside) {
  ASSERT_TRUE(auth_save_and_log());
  std::string good = read_file(auth_file_path());
  auto machine = std::shared_ptr<core::Env>(&core::env(), [](core::Env*) {});
  core::set_env(std::make_shared<NoReadEnv>(machine));
  auto st = auth_state_load();
  core::set_env(machine);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error(), "Failed to read auth file: Permission denied");
  EXPECT_THAT(read_file(*app::session_log_path()),
              HasSubstr("ERROR [pid=" + std::to_string(::getpid()) +
                        "] [auth/account] auth.dat could not be read (Failed to read auth file: Permission denied)"));
  EXPECT_FALSE(std::filesystem::exists(auth_file_path()));
}

TEST_F(AuthFileTest, UnknownKeysAreIgnored) {
  write_sealed(
      R"({"user_id":"u","email":"e","session_token":"t","device_fingerprint":"f","lastVerified":"x","extra":[1]})");
  ASSERT_TRUE(auth_state_load().ok());
  EXPECT_EQ(auth_session_get()->user_id, "u");
}

TEST(AuthStateText, CompactMembersInFileOrder) {
  AuthState s{"u1", "\xc3\xa9 \"q\"", "tok", "fp", "2026-01-01T00:00:00Z"};
  const std::string text = auth_state_to_json(s);
  EXPECT_EQ(text, "{\"user_id\":\"u1\",\"email\":\"\xc3\xa9 \\\"q\\\"\",\"session_token\":\"tok\","
                  "\"device_fingerprint\":\"fp\",\"lastVerified\":\"2026-01-01T00:00:00Z\"}");
  auto back = auth_state_from_json(text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->email, s.email);
}

TEST_F(AuthFileTest, TheDataRootIsPartOfTheFingerprint) {
  ASSERT_TRUE(auth_state_save(sample()).ok());
  std::string fp = device_fingerprint_compute();
  EXPECT_EQ(fp.size(), 64u);
  EXPECT_EQ(fp.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_THAT(device_fingerprint_source("m", "host"), HasSubstr(":root=" + root_.path().string()));
  {
    quillon::testing::TestDataRoot unnamed(core::DataRoot{std::nullopt, root_.path()});
    EXPECT_EQ(device_fingerprint_source("m", "host"), "m:macos:x86_64:host");
    EXPECT_NE(device_fingerprint_compute(), fp);
  }
  TempDir other;
  quillon::testing::TestDataRoot moved(other.path());
  std::filesystem::create_directories(app::app_data_dir());
  std::filesystem::copy_file(root_.path() / "quillex" / "auth.dat", app::app_data_dir() / "auth.dat");
  auto st = auth_state_load();
  ASSERT_FALSE(st.ok());
  EXPECT_THAT(st.error(), StartsWith("Decryption error: "));
}

TEST(MachineId, FirstLineTrimmedOfBlanksAndQuotes) {
  EXPECT_EQ(machine_id_from_text("  \"0123abcd\" \nsecond"), "0123abcd");
  EXPECT_EQ(machine_id_from_text("0123abcd"), "0123abcd");
  EXPECT_FALSE(machine_id_from_text(" \n").has_value());
  EXPECT_FALSE(machine_id_from_text("").has_value());
}

}  // namespace
}  // namespace quillon::auth::testing

#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/data_folder.h"
#include "app/logger.h"
#include "auth/auth_session.h"
#include "core/rfc3339.h"
#include "core/clock.h"
#include "local_bridge/local_bridge.h"
#include "support/console_capture.h"
#include "support/temp_dir.h"
#include "support/data_root.h"

namespace quillon::local_bridge {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using quillon::testing::read_file;
using quillon::testing::TempDir;
using quillon::testing::write_file;

class LocalBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::session_log_reset_for_testing();
    app::session_log_init();
    auth::auth_session_set({"u1", "ann@example.com", "tok", "fp", core::format_rfc3339(core::clock().utc_now())});
    quillon::testing::ConsoleCapture quiet;
    local_bridge::local_bridge_stop();
    // The staging below is what a running server does; the bridge's own
    // off state is tested on its own.
    local_bridge_state_set_for_testing({8765});
  }
  void TearDown() override {
    local_bridge_state_set_for_testing({});
    auth::auth_session_clear();
    app::session_log_reset_for_testing();
  }
  nlohmann::ordered_json messages() {
    auto m = bridge_cmd::local_bridge_get_messages();
    EXPECT_TRUE(m.ok());
    return m.ok() ? *m : nlohmann::ordered_json();
  }

  TempDir root_;
  quillon::testing::TestDataRoot env_{root_.path()};
};

TEST_F(LocalBridgeTest, StartIsAlwaysRefusedAndStatusStaysStopped) {
  local_bridge_state_set_for_testing({});
  auto r = bridge_cmd::local_bridge_start(8765);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), kBridgeRefusal);
  EXPECT_THAT(read_file(*app::session_log_path()),
              HasSubstr("WARN  [pid=" + std::to_string(getpid()) +
                        "] [bridge] start refused: Local Bridge is disabled by the security kill switch "
                        "(unauthenticated LAN-exposed server)"));
  auto status = bridge_cmd::local_bridge_status();
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(status->dump(), R"({"running":false,"url":null,"port":0,"name":null,"qr_svg":null})");
  EXPECT_EQ(local_bridge_state().port, 0);
}

TEST_F(LocalBridgeTest, ASwitchedOffBridgeCopiesNoFile) {
  local_bridge_state_set_for_testing({});
  write_file(root_ / "secret.txt", "x");
  auto r = bridge_cmd::local_bridge_send_file((root_ / "secret.txt").string());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), kBridgeRefusal);
  EXPECT_FALSE(std::filesystem::exists(bridge_files_dir()));
  EXPECT_TRUE(messages().empty());
}

TEST_F(LocalBridgeTest, MessagesKeepOrderAndClearEmptiesListAndFolder) {
  ASSERT_TRUE(bridge_cmd::local_bridge_send("one").ok());
  ASSERT_TRUE(bridge_cmd::local_bridge_send("two").ok());
  auto m = messages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0]["text"], "one");
  EXPECT_EQ(m[1]["text"], "two");
  for (const auto& e : m) {
    EXPECT_EQ(e["direction"], "to_phone");
    EXPECT_TRUE(e["file"].is_null());
    EXPECT_THAT(e["id"].get<std::string>(),
                MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
    EXPECT_THAT(e["timestamp"].get<std::string>(), MatchesRegex("....-..-..T..:..:..\\.[0-9]{9}\\+00:00"));
  }
  EXPECT_NE(m[0]["id"], m[1]["id"]);
  write_file(root_ / "f.txt", "x");
  ASSERT_TRUE(bridge_cmd::local_bridge_send_file((root_ / "f.txt").string()).ok());
  ASSERT_TRUE(std::filesystem::exists(bridge_files_dir()));
  ASSERT_TRUE(bridge_cmd::local_bridge_clear_messages().ok());
  EXPECT_TRUE(messages().empty());
  EXPECT_FALSE(std::filesystem::exists(bridge_files_dir()));
}

TEST_F(LocalBridgeTest, FilesAreStagedUnderTheirIdAndSavedBack) {
  write_file(root_ / "Report.PDF", "%PDF-1.4 body");
  ASSERT_TRUE(bridge_cmd::local_bridge_send_file((root_ / "Report.PDF").string()).ok());
  auto m = messages();
  ASSERT_EQ(m.size(), 1u);
  const auto& f = m[0]["file"];
  EXPECT_EQ(m[0]["text"], "Report.PDF");
  EXPECT_EQ(f["original_name"], "Report.PDF");
  EXPECT_EQ(f["mime_type"], "application/pdf");
  EXPECT_EQ(f["size"], 13);
  std::string id = f["file_id"];
  EXPECT_NE(id, m[0]["id"]);
  EXPECT_EQ(read_file(bridge_files_dir() / (id + ".pdf")), "%PDF-1.4 body") << "stored under the lower-cased extension";

  ASSERT_TRUE(bridge_cmd::local_bridge_save_file(id, (root_ / "copy.pdf").string()).ok());
  EXPECT_EQ(read_file(root_ / "copy.pdf"), "%PDF-1.4 body");
  auto none = bridge_cmd::local_bridge_save_file("no-such-id", (root_ / "x").string());
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "File not found");
  EXPECT_EQ(bridge_cmd::local_bridge_save_file("", (root_ / "x").string()).error(), "File not found");

  write_file(root_ / "noext", "a");
  ASSERT_TRUE(bridge_cmd::local_bridge_send_file((root_ / "noext").string()).ok());
  EXPECT_EQ(messages()[1]["file"]["mime_type"], "application/octet-stream");
  EXPECT_TRUE(std::filesystem::exists(bridge_files_dir() / (messages()[1]["file"]["file_id"].get<std::string>() + ".bin")));
}

TEST_F(LocalBridgeTest, SizeLimitAndMissingFiles) {
  auto big = root_ / "big.bin";
  {
    std::ofstream out(big, std::ios::binary);
    out.seekp(static_cast<std::streamoff>(kBridgeMaxFileBytes));  // 50 MiB + 1 byte, sparse
    out.put('x');
  }
  auto r = bridge_cmd::local_bridge_send_file(big.string());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "File too large (max 50 MB)");
  std::filesystem::resize_file(big, kBridgeMaxFileBytes);
  EXPECT_TRUE(bridge_cmd::local_bridge_send_file(big.string()).ok());
  EXPECT_EQ(bridge_cmd::local_bridge_send_file((root_ / "missing").string()).error(), "File not found");
  EXPECT_EQ(messages().size(), 1u);
}

TEST_F(LocalBridgeTest, MimeTypesFollowTheExtensionInLowerCase) {
  struct Case {
    const char* ext;
    const char* mime;
  } cases[] = {{"JPG", "image/jpeg"}, {"svg", "image/svg+xml"}, {"Docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
               {"7z", "application/x-7z-compressed"}, {"csv", "text/csv"}, {"exe", "application/octet-stream"}};
  for (const auto& c : cases) EXPECT_EQ(bridge_mime_type(c.ext), c.mime) << c.ext;
}

TEST_F(LocalBridgeTest, StopClearsEverythingAndPrintsOnlyTheStopLine) {
  ASSERT_TRUE(bridge_cmd::local_bridge_send("x").ok());
  std::filesystem::create_directories(bridge_files_dir());
  quillon::testing::ConsoleCapture console;
  ASSERT_TRUE(bridge_cmd::local_bridge_stop().ok());
  EXPECT_EQ(console.out(), "[LocalBridge] Server stopped\n");
  EXPECT_TRUE(messages().empty());
  EXPECT_FALSE(std::filesystem::exists(bridge_files_dir()));
}

TEST_F(LocalBridgeTest, EveryCommandNeedsARecentSignIn) {
  auth::auth_session_clear();
  write_file(root_ / "f.txt", "x");
  std::vector<std::string> errors = {
      bridge_cmd::local_bridge_start(1).error(),
      bridge_cmd::local_bridge_stop().error(),
      bridge_cmd::local_bridge_status().error(),
      bridge_cmd::local_bridge_send("x").error(),
      bridge_cmd::local_bridge_get_messages().error(),
      bridge_cmd::local_bridge_clear_messages().error(),
      bridge_cmd::local_bridge_send_file((root_ / "f.txt").string()).error(),
      bridge_cmd::local_bridge_save_file("a", "b").error(),
  };
  for (const auto& e : errors) EXPECT_EQ(e, "Not authenticated");
  // A session last verified seven days ago no longer counts.
  auth::auth_session_set({"u1", "a@b.c", "tok", "fp",
                          core::format_rfc3339(core::clock().utc_now() - std::chrono::seconds(604800))});
  EXPECT_EQ(bridge_cmd::local_bridge_status().error(), "Not authenticated");
}

}  // namespace
}  // namespace quillon::local_bridge

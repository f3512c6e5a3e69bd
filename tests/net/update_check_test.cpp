#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../net/loopback_proxy.h"
#include "app/data_folder.h"
#include "app/logger.h"
#include "local_backend/local_backend.h"
#include "net/update_check.h"
#include "net/backend_config.h"
#include "net/proxy_config.h"
#include "support/console_capture.h"
#include "support/temp_dir.h"
#include "support/data_root.h"

namespace quillon::net {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using quillon::testing::read_file;
using quillon::testing::TempDir;
using quillon::testing::write_file;

TEST(VersionParts, NumericPiecesOnly) {
  EXPECT_EQ(version_parts("1.0.4"), (std::vector<uint32_t>{1, 0, 4}));
  EXPECT_EQ(version_parts("1.0.5-beta"), (std::vector<uint32_t>{1, 0}));
  EXPECT_EQ(version_parts("2..x.4294967295.4294967296"), (std::vector<uint32_t>{2, 4294967295u}));
  EXPECT_EQ(version_parts(""), (std::vector<uint32_t>{}));
}

TEST(VersionCompare, FirstThreeNumbersDecide) {
  struct Case {
    const char* published;
    bool newer;
  } cases[] = {{"1.0.5", true},  {"1.0.4", false},   {"1.0.3", false},      {"1.1", true},
               {"2", true},      {"1.0.4.1", false}, {"1.0.5-beta", false}, {"0.9.9", false},
               {"1.0.10", true}, {"", false}};
  for (const auto& c : cases) EXPECT_EQ(version_is_newer(c.published, "1.0.4"), c.newer) << c.published;
}

class UpdateCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::session_log_reset_for_testing();
    app::session_log_init();
    app::log_set_min_level(app::LogLevel::Debug);
    net::backend_config_reset_for_testing();
    net::proxy_config_reset_for_testing();
    auto b = local_backend::LocalBackend::start({backend_dir_.path(), 0, std::nullopt});
    ASSERT_TRUE(b.ok()) << b.error();
    backend_ = std::move(*b);
    write_file(app::app_data_dir() / "backend.json",
               nlohmann::json{{"url", backend_->url()}, {"anonKey", "anon"}}.dump());
    std::filesystem::create_directories(backend_dir_ / "storage" / "updates");
  }
  void TearDown() override {
    net::backend_config_reset_for_testing();
    net::proxy_config_reset_for_testing();
    app::log_set_min_level(app::LogLevel::Info);
    app::session_log_reset_for_testing();
  }
  void publish(const std::string& text) {
    write_file(backend_dir_ / "storage" / "updates" / "latest-macos.json", text);
  }
  void publish_version(const std::string& v) {
    publish(nlohmann::json{{"version", v}, {"platforms", {{"darwin-x86_64", {{"url", "x"}}}}}}.dump());
  }
  std::string log() { return read_file(*app::session_log_path()); }

  TempDir root_;
  quillon::testing::TestDataRoot env_{root_.path()};
  TempDir backend_dir_;
  std::unique_ptr<local_backend::LocalBackend> backend_;
};

TEST_F(UpdateCheckTest, AnswersNewerVersionFromTheLocalBackendElseNull) {
  EXPECT_EQ(update_manifest_url(), backend_->url() + "/storage/v1/object/public/updates/latest-macos.json");
  publish_version("1.0.5");
  auto r = check_update_with_proxy();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, "1.0.5");

  publish_version("1.0.4");
  r = check_update_with_proxy();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_FALSE(r->has_value());
}

TEST_F(UpdateCheckTest, NoManifestOrNoPlatformEntryIsNullWithItsLogLine) {
  auto r = check_update_with_proxy();  // nothing published: 404
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_FALSE(r->has_value());
  EXPECT_THAT(log(), HasSubstr("DEBUG [pid=" + std::to_string(getpid()) +
                               "] [update] no update manifest for this OS yet (HTTP 404)"));

  for (const char* doc : {R"({"version": "9.0.0", "platforms": {"linux-x86_64": {}}})", R"({"version": "9.0.0"})",
                          R"(["9.0.0", {}])"}) {
    publish(doc);
    r = check_update_with_proxy();
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_FALSE(r->has_value()) << doc;
  }
  EXPECT_THAT(log(), HasSubstr("WARN  [pid=" + std::to_string(getpid()) +
                               "] [update] manifest v9.0.0 has no entry for darwin-x86_64 — ignored"));
  publish(R"(["9.0.0", {"darwin-x86_64": null}])");
  r = check_update_with_proxy();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, "9.0.0");
}

TEST_F(UpdateCheckTest, FailuresCarryTheirTexts) {
  struct Case {
    const char* manifest;
    const char* prefix;
  } cases[] = {
      {"not json", "Failed to parse update manifest: expected ident at line 1 column 2"},
      {"<html>", "Failed to parse update manifest: expected value at line 1 column 1"},
      {R"({"platforms": {}})", "Failed to parse update manifest: missing field `version`"},
      {R"({"version": "1", "version": "2", "platforms": {}})", "Failed to parse update manifest: duplicate field `version`"},
      {R"({"version": "1", "platforms": []})", "Failed to parse update manifest: invalid type: sequence, expected a map"},
  };
  for (const auto& c : cases) {
    publish(c.manifest);
    auto r = check_update_with_proxy();
    ASSERT_FALSE(r.ok()) << c.manifest;
    EXPECT_THAT(r.error(), StartsWith(c.prefix)) << c.manifest;
  }
  write_file(backend_dir_ / "faults.json", R"({"storage": {"*": {"status": 503, "body": "down"}}})");
  auto r = check_update_with_proxy();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Update check failed with status: 503 Service Unavailable");
  write_file(backend_dir_ / "faults.json", R"({"storage": {"*": {"drop": true}}})");
  r = check_update_with_proxy();
  ASSERT_FALSE(r.ok());
  EXPECT_THAT(r.error(), StartsWith("Failed to fetch update manifest: error sending request for url ("));
}

TEST_F(UpdateCheckTest, ManifestTravelsThroughTheProxySetting) {
  publish_version("1.2.0");
  quillon::testing::LoopbackProxy proxy("Basic dTpw");  // "u:p"
  std::string proxy_url = "http://u:p@127.0.0.1:" + std::to_string(proxy.port());
  ASSERT_TRUE(net::set_proxy_config({true, proxy_url, std::nullopt, std::nullopt}).ok());
  quillon::testing::ConsoleCapture console;
  auto r = check_update_with_proxy();
  std::string err = console.err();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, "1.2.0");
  ASSERT_EQ(proxy.request_lines().size(), 1u);
  EXPECT_EQ(proxy.request_lines()[0], "GET " + update_manifest_url() + " HTTP/1.1");
  // The announcement leaves the proxy's credentials out.
  EXPECT_EQ(err, "[Update] Using proxy: http://127.0.0.1:" + std::to_string(proxy.port()) + "\n");

  // An unusable proxy URL ends the check before anything is sent.
  ASSERT_TRUE(net::set_proxy_config({true, "127.0.0.1:1", std::nullopt, std::nullopt}).ok());
  r = check_update_with_proxy();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Invalid proxy URL: relative URL without a base");
  EXPECT_EQ(proxy.request_lines().size(), 1u);
}

}  // namespace
}  // namespace quillon::net

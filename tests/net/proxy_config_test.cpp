#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/data_folder.h"
#include "net/http_client_proxy.h"
#include "net/proxy_config.h"
#include "net/proxy_secret.h"
#include "support/console_capture.h"
#include "support/temp_dir.h"
#include "support/data_root.h"

namespace quillon::net {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using quillon::testing::read_file;
using quillon::testing::TempDir;
using quillon::testing::write_file;

class ProxyConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(app::app_data_dir());
    proxy_config_reset_for_testing();
  }
  void TearDown() override { proxy_config_reset_for_testing(); }
  std::filesystem::path file(const char* name) { return app::app_data_dir() / name; }

  TempDir root_;
  quillon::testing::TestDataRoot env_{root_.path()};
};

TEST_F(ProxyConfigTest, MissingOrDamagedFileMeansProxyOff) {
  EXPECT_EQ(proxy_config_get(), ProxyConfig{});
  for (const char* text : {"not json", "{\"enabled\": \"yes\", \"url\": \"http://p:1\"}", "[true, \"http://p:1\"]",
                           "{\"enabled\": true, \"url\": 5}", "{\"url\": \"http://p:1\"}"}) {
    write_file(file("proxy.json"), text);
    proxy_config_reset_for_testing();
    EXPECT_FALSE(proxy_url_if_enabled().has_value()) << text;
    EXPECT_FALSE(proxy_config_get().enabled) << text;
  }
  // The damaged files were moved aside, not left to be overwritten.
  size_t aside = 0;
  for (auto& e : std::filesystem::directory_iterator(app::app_data_dir()))
    aside += e.path().filename().string().starts_with("proxy.json.invalid-");
  EXPECT_GE(aside, 1u);
  EXPECT_FALSE(std::filesystem::exists(file("proxy.json")) &&
               read_file(file("proxy.json")) == "not json");
  write_file(file("proxy.json"), R"({"enabled": true, "url": ""})");
  proxy_config_reset_for_testing();
  EXPECT_FALSE(proxy_url_if_enabled().has_value());
  write_file(file("proxy.json"), R"({"enabled": true, "url": "http://p:1", "extra": 1})");
  proxy_config_reset_for_testing();
  EXPECT_EQ(proxy_url_if_enabled(), "http://p:1");
}

TEST_F(ProxyConfigTest, PasswordLivesInTheCredentialStoreAndIsNeverAnswered) {
  ASSERT_TRUE(set_proxy_config({true, "http://proxy:3128", "alice", "s3cret"}).ok());
  EXPECT_EQ(read_file(file("proxy.json")),
            "{\n  \"enabled\": true,\n  \"url\": \"http://proxy:3128\",\n  \"username\": \"alice\"\n}");
  EXPECT_EQ(read_file(file(kProxySecretName)), "s3cret");
  struct stat st{};
  ASSERT_EQ(::stat(file(kProxySecretName).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto reply = get_proxy_config();
  EXPECT_EQ(reply.dump(), std::string(R"({"enabled":true,"url":"http://proxy:3128","username":"alice","password":")") +
                              kProxyPasswordMask + R"(","passwordStored":true})");
  EXPECT_THAT(reply.dump(), Not(HasSubstr("s3cret")));
  // The in-process value still has it, and it survives a restart.
  proxy_config_reset_for_testing();
  EXPECT_EQ(proxy_config_get().password, "s3cret");

  // Sending the mask back keeps the password; changing the URL applies at once.
  ASSERT_TRUE(set_proxy_config({true, "http://other:1", "alice", kProxyPasswordMask}).ok());
  EXPECT_EQ(read_file(file(kProxySecretName)), "s3cret");
  EXPECT_EQ(proxy_url_if_enabled(), "http://other:1");

  // No password removes the stored one.
  ASSERT_TRUE(set_proxy_config({false, "", std::nullopt, std::nullopt}).ok());
  EXPECT_FALSE(std::filesystem::exists(file(kProxySecretName)));
  EXPECT_EQ(get_proxy_config().dump(), R"({"enabled":false,"url":"","passwordStored":false})");
  EXPECT_EQ(read_file(file("proxy.json")), "{\n  \"enabled\": false,\n  \"url\": \"\"\n}");
}

TEST_F(ProxyConfigTest, OlderFileWithPasswordMovesItToTheStoreAtNextSave) {
  write_file(file("proxy.json"), R"({"enabled": true, "url": "http://p:1", "password": "old"})");
  EXPECT_EQ(proxy_config_get().password, "old");
  ASSERT_TRUE(set_proxy_config({true, "http://p:1", std::nullopt, kProxyPasswordMask}).ok());
  EXPECT_EQ(read_file(file(kProxySecretName)), "old");
  EXPECT_THAT(read_file(file("proxy.json")), Not(HasSubstr("old")));
}

TEST_F(ProxyConfigTest, PasswordInsideTheUrlMovesToTheStore) {
  ASSERT_TRUE(set_proxy_config({true, "http://alice:p%40ss@127.0.0.1:3128", std::nullopt, std::nullopt}).ok());
  EXPECT_EQ(read_file(file("proxy.json")), "{\n  \"enabled\": true,\n  \"url\": \"http://alice@127.0.0.1:3128\"\n}");
  EXPECT_EQ(read_file(file(kProxySecretName)), "p@ss");
  std::string masked = std::string("http://alice:") + kProxyPasswordMask + "@127.0.0.1:3128";
  auto reply = get_proxy_config();
  EXPECT_EQ(reply["url"], masked);
  EXPECT_EQ(reply["passwordStored"], true);
  EXPECT_THAT(reply.dump(), Not(HasSubstr("p@ss")));
  EXPECT_THAT(reply.dump(), Not(HasSubstr("p%40ss")));
  // The clients get the password back, encoded; it survives a restart.
  EXPECT_EQ(proxy_url_if_enabled(), "http://alice:p%40ss@127.0.0.1:3128");
  proxy_config_reset_for_testing();
  EXPECT_EQ(proxy_url_if_enabled(), "http://alice:p%40ss@127.0.0.1:3128");

  // The masked URL sent back keeps the password; a new one replaces it; a URL
  // without a password and no password field drops it.
  ASSERT_TRUE(set_proxy_config({true, masked, std::nullopt, std::nullopt}).ok());
  EXPECT_EQ(read_file(file(kProxySecretName)), "p@ss");
  ASSERT_TRUE(set_proxy_config({true, "http://alice:new@127.0.0.1:3128", std::nullopt, std::nullopt}).ok());
  EXPECT_EQ(read_file(file(kProxySecretName)), "new");
  ASSERT_TRUE(set_proxy_config({true, "http://:only@127.0.0.1:1", std::nullopt, std::nullopt}).ok());
  EXPECT_EQ(proxy_config_get().url, "http://127.0.0.1:1");
  ASSERT_TRUE(set_proxy_config({true, "http://alice@127.0.0.1:3128", std::nullopt, std::nullopt}).ok());
  EXPECT_FALSE(std::filesystem::exists(file(kProxySecretName)));
  EXPECT_EQ(proxy_url_if_enabled(), "http://alice@127.0.0.1:3128");

  // Two different passwords are refused and change nothing.
  auto st = set_proxy_config({true, "http://alice:a@127.0.0.1:3128", std::nullopt, "b"});
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error(), "The proxy URL and the password field hold different passwords");
  EXPECT_EQ(proxy_config_get().url, "http://alice@127.0.0.1:3128");
}

TEST_F(ProxyConfigTest, OlderFileWithPasswordInTheUrlIsNeverAnsweredAndMovesAtNextSave) {
  write_file(file("proxy.json"), R"({"enabled": true, "url": "http://bob:old@127.0.0.1:3128"})");
  EXPECT_THAT(get_proxy_config().dump(), Not(HasSubstr("old")));
  EXPECT_EQ(proxy_url_if_enabled(), "http://bob:old@127.0.0.1:3128");
  auto reply = get_proxy_config();
  ASSERT_TRUE(set_proxy_config({reply["enabled"], reply["url"], std::nullopt, kProxyPasswordMask}).ok());
  EXPECT_EQ(read_file(file(kProxySecretName)), "old");
  EXPECT_THAT(read_file(file("proxy.json")), Not(HasSubstr("old")));
}

TEST_F(ProxyConfigTest, FailedWriteKeepsTheSettingInMemory) {
  ASSERT_TRUE(set_proxy_config({true, "http://p:1", std::nullopt, std::nullopt}).ok());
  std::filesystem::remove(file("proxy.json"));
  std::filesystem::create_directory(file("proxy.json"));  // a folder where the file goes
  auto st = set_proxy_config({true, "http://changed:2", std::nullopt, std::nullopt});
  EXPECT_FALSE(st.ok());
  EXPECT_EQ(proxy_url_if_enabled(), "http://p:1");
}

TEST_F(ProxyConfigTest, CommandArgumentReadsObjectOrArrayForm) {
  auto read = [](const char* text) {
    auto v = core::parse_json(text, core::JsonForm::Value);
    EXPECT_TRUE(v.ok()) << text;
    return proxy_config_from_json(*v, core::JsonForm::Value);
  };
  auto empty = read("{}");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, ProxyConfig{});
  auto arr = read(R"([true, "http://p:1", null, "pw"])");
  ASSERT_TRUE(arr.ok()) << arr.error().message;
  EXPECT_EQ(*arr, (ProxyConfig{true, "http://p:1", std::nullopt, "pw"}));
  auto bad = read(R"({"enabled": "yes"})");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, "invalid type: string \"yes\", expected a boolean");

  auto text = core::parse_json(R"({"url": "a", "url": "b"})", core::JsonForm::Text);
  ASSERT_TRUE(text.ok());
  auto dup = proxy_config_from_json(*text, core::JsonForm::Text);
  ASSERT_FALSE(dup.ok());
  EXPECT_EQ(dup.error().message, "duplicate field `url`");
}

TEST_F(ProxyConfigTest, ClientWithProxyAnnouncesUrlWithoutCredentials) {
  quillon::testing::ConsoleCapture console;
  ASSERT_TRUE(set_proxy_config({true, "http://bob:pw@127.0.0.1:3128", std::nullopt, std::nullopt}).ok());
  auto c = http_client_with_proxy();
  std::string err = console.err();
  ASSERT_TRUE(c.ok()) << c.error();
  EXPECT_EQ((*c)->options().proxy, "http://bob:pw@127.0.0.1:3128");
  EXPECT_EQ((*c)->options().timeout, std::chrono::milliseconds(30000));
  EXPECT_EQ(err, "[Auth] Using proxy: http://127.0.0.1:3128\n");

  ASSERT_TRUE(set_proxy_config({true, "", std::nullopt, std::nullopt}).ok());
  console.clear();
  c = http_client_with_proxy();
  EXPECT_EQ(console.err(), "");
  ASSERT_TRUE(c.ok());
  EXPECT_FALSE((*c)->options().proxy.has_value());

  ASSERT_TRUE(set_proxy_config({true, "proxy-without-scheme", std::nullopt, std::nullopt}).ok());
  c = http_client_with_proxy();
  ASSERT_FALSE(c.ok());
  EXPECT_EQ(c.error(), "Invalid proxy URL: relative URL without a base");
  EXPECT_EQ(proxy_config_get().url, "proxy-without-scheme");  // the setting stays as saved
}

TEST_F(ProxyConfigTest, CachedClientIsRebuiltOnlyWhenTheUrlChanges) {
  auto a = http_client_cached();
  auto b = http_client_cached();
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->get(), b->get());
  EXPECT_FALSE((*a)->options().timeout.has_value());

  ASSERT_TRUE(set_proxy_config({true, "http://127.0.0.1:1", std::nullopt, std::nullopt}).ok());
  auto c = http_client_cached();
  ASSERT_TRUE(c.ok());
  EXPECT_NE(c->get(), a->get());
  EXPECT_EQ((*c)->options().proxy, "http://127.0.0.1:1");
  EXPECT_EQ(http_client_cached()->get(), c->get());

  ASSERT_TRUE(set_proxy_config({true, "ftp://x:1", std::nullopt, std::nullopt}).ok());
  auto bad = http_client_cached();
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "Invalid proxy URL: unsupported proxy scheme `ftp`");
  ASSERT_TRUE(set_proxy_config({true, "http://127.0.0.1:1", std::nullopt, std::nullopt}).ok());
  EXPECT_EQ(http_client_cached()->get(), c->get());  // the failed build left the cache as it was
}

}  // namespace
}  // namespace quillon::net

// site.json: the maker's site, with the same URL rules as backend.json; an
// unreadable file is set aside and the built-in site applies.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/data_folder.h"
#include "app/logger.h"
#include "net/site_config.h"
#include "support/temp_dir.h"
#include "support/data_root.h"

namespace quillon::net {
namespace {

TEST(SiteConfig, UrlRules) {
  struct Case {
    const char* text;
    const char* want;  // the origin, or "" when refused
  } cases[] = {
      {R"({"url": "https://site.example/"})", "https://site.example"},
      {R"({"url": "http://127.0.0.1:8080"})", "http://127.0.0.1:8080"},
      {R"({"url": "http://site.example"})", ""},
      {R"js({"url": "javascript:alert(1)"})js", ""},
      {R"({"url": 5})", ""},
      {R"(["https://site.example"])", ""},
  };
  for (const auto& c : cases) {
    auto r = site_config_parse(c.text);
    EXPECT_EQ(r.ok() ? *r : "", c.want) << c.text;
  }
}

TEST(SiteConfig, AnUnreadableFileIsSetAsideAndTheBuiltInSiteApplies) {
  quillon::testing::TempDir root;
  quillon::testing::TestDataRoot env(root.path());
  app::session_log_reset_for_testing();
  std::filesystem::create_directories(app::app_data_dir());
  quillon::testing::write_file(app::app_data_dir() / "site.json", "{not json");
  site_config_reset_for_testing();
  EXPECT_EQ(site_url(), kBuiltinSiteUrl);
  bool kept = false;
  for (const auto& e : std::filesystem::directory_iterator(app::app_data_dir()))
    kept |= e.path().filename().string().starts_with("site.json.invalid-");
  EXPECT_TRUE(kept);
  EXPECT_FALSE(std::filesystem::exists(app::app_data_dir() / "site.json"));
  site_config_reset_for_testing();
}

}  // namespace
}  // namespace quillon::net

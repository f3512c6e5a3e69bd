#include <gtest/gtest.h>

#include "context/generated_context.h"

using namespace quillon::context;

TEST(GeneratedContext, DeclaresThePopupWindowAndIdentity) {
  auto c = generated_context_build();
  EXPECT_EQ(c.product_name, "Zorva Quillon");
  EXPECT_EQ(c.identifier, "com.zorva.quillon");
  ASSERT_EQ(c.windows.size(), 1u);
  const auto& w = c.windows[0];
  EXPECT_EQ(w.label, "popup");
  EXPECT_EQ(w.url, "popup.html");
  EXPECT_EQ(w.title, "SmartComplete");
  EXPECT_EQ(w.width, 340);
  EXPECT_EQ(w.height, 330);
  EXPECT_FALSE(w.visible);
  EXPECT_FALSE(w.decorations);
  EXPECT_FALSE(w.shadow);
  EXPECT_FALSE(w.focus);
  EXPECT_FALSE(w.resizable);
  EXPECT_TRUE(w.transparent && w.always_on_top && w.accept_first_mouse && w.skip_taskbar);
  EXPECT_EQ(c.dev_url.port, 1420);
  EXPECT_EQ(c.dev_url.host, "localhost");
}

TEST(GeneratedContext, PackageVersionMatchesIdentityAndUpdaterSettings) {
  auto c = generated_context_build();
  EXPECT_EQ(c.version, "1.0.4");
  EXPECT_EQ(c.package.version.major, 1u);
  EXPECT_EQ(c.package.version.minor, 0u);
  EXPECT_EQ(c.package.version.patch, 4u);
  EXPECT_TRUE(c.package.version.pre.empty() && c.package.version.build.empty());
  EXPECT_EQ(c.package.description, "Text expansion with SmartComplete");
  ASSERT_EQ(c.plugins.size(), 1u);
  const auto& updater = c.plugins.at("updater");
  ASSERT_EQ(updater.at("endpoints").size(), 2u);
  for (const auto& e : updater.at("endpoints"))
    EXPECT_TRUE(e.get<std::string>().ends_with("/storage/v1/object/public/updates/latest-macos.json"));
  EXPECT_EQ(updater.at("pubkey").get<std::string>().size(), 152u);
  EXPECT_EQ(updater.at("windows").at("installMode"), "passive");
  EXPECT_EQ(c.global_scripts.size(), 9u);
  EXPECT_EQ(c.global_scripts.front(), "core");
}

TEST(GeneratedContext, DefaultIconIsTransparentInTheCorners) {
  auto c = generated_context_build();
  ASSERT_EQ(c.default_icon.size(), 4096u);
  for (size_t corner : {size_t(0), size_t(31), size_t(31 * 32), size_t(32 * 32 - 1)})
    EXPECT_EQ(c.default_icon[corner * 4 + 3], 0) << corner;
  EXPECT_EQ(c.default_icon[(16 * 32 + 16) * 4 + 3], 0xff);
}

TEST(GeneratedContext, AConstantThatDoesNotParseFailsTheAssembly) {
  EXPECT_TRUE(generated_context_assemble().ok());
  auto version = generated_context_assemble({.version = "1.0"});
  ASSERT_FALSE(version.ok());
  EXPECT_EQ(version.error(), "invalid version text");
  auto dev = generated_context_assemble({.dev_url = "localhost:1420"});
  ASSERT_FALSE(dev.ok());
  EXPECT_EQ(dev.error(), "invalid development server address");
}

TEST(SemVer, ParsesAndRefuses) {
  SemVer v;
  EXPECT_TRUE(parse_semver("2.10.3-beta.1+build5", v));
  EXPECT_EQ(v.minor, 10u);
  EXPECT_EQ(v.pre, "beta.1");
  EXPECT_EQ(v.build, "build5");
  for (const char* bad : {"1.0", "1.0.x", "01.0.0", "1.0.0-", "", "1..0"}) EXPECT_FALSE(parse_semver(bad, v)) << bad;
}

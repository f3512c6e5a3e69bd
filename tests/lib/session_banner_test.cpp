#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../app/env_guard.h"
#include "app/logger.h"
#include "lib/session_banner.h"
#include "support/console_capture.h"
#include "support/temp_dir.h"
#include "support/data_root.h"

namespace quillon::lib {
namespace {

using ::testing::HasSubstr;
using quillon::testing::read_file;
using quillon::testing::TempDir;

TEST(SessionBanner, EmailHashIsSipHash13OfTheAddress) {
  // Reference values computed independently (SipHash-1-3, zero key, bytes + 0xFF).
  EXPECT_EQ(email_hash("ann@example.com"), "4159fa4f");
  EXPECT_EQ(email_hash("a@b.c"), "4c8fcbf7");
  EXPECT_EQ(email_hash("a@b.c"), email_hash("a@b.c"));
}

TEST(SessionBanner, FeaturesLine) {
  EXPECT_EQ(features_line(nlohmann::json{{"notesEnabled", true}, {"chordsEnabled", true}, {"vaultEnabled", false},
                                         {"Enabled", true}, {"enabledX", true}, {"xEnabled", 1}}),
            "features_on=,chords,notes");
  EXPECT_EQ(features_line(nlohmann::json{{"notesEnabled", false}}), "features_on=<none>");
  EXPECT_EQ(features_line(nlohmann::json::array()), "features_on=<unavailable>");
  EXPECT_EQ(features_line(std::nullopt), "features_on=<unavailable>");
}

TEST(SessionBanner, LinesInOrderSignedOutAndSignedIn) {
  BannerInputs in;
  in.locale = "en-US";
  // The revision is the build's own: eight hex digits of the checkout.
  EXPECT_THAT(std::string(source_revision()), ::testing::MatchesRegex("[0-9a-f]{8}|unknown"));
  EXPECT_EQ(session_banner_lines(in),
            (std::vector<std::string>{"===== SESSION START =====", std::string("app_version=1.0.4 git=") + source_revision() + " variant=clean",
                                      "os=Unknown build=None arch=x86_64 locale=en-US", "monitors=0",
                                      "authenticated=false offline=false email_hash=none"}));
  in.display_count = 2;
  in.account = {true, true, "ann@example.com"};
  in.settings_readable = true;
  in.settings_value = nlohmann::json{{"chordsEnabled", true}};
  auto lines = session_banner_lines(in);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[3], "monitors=2");
  EXPECT_EQ(lines[4], "authenticated=true offline=true email_hash=4159fa4f");
  EXPECT_EQ(lines[5], "features_on=chords");
}

TEST(SessionBanner, LocaleFromTheEnvironment) {
  EnvGuard a("LANGUAGE", std::nullopt), b("LC_ALL", std::nullopt), c("LC_MESSAGES", std::nullopt);
  {
    EnvGuard lang("LANG", "de_DE.UTF-8");
    EXPECT_EQ(preferred_locale(), "de-DE");
  }
  {
    EnvGuard lang("LANG", "C");
    EXPECT_EQ(preferred_locale(), "unknown");
    EnvGuard first("LANGUAGE", "fr_CA:en");
    EXPECT_EQ(preferred_locale(), "fr-CA");
  }
  EnvGuard none("LANG", std::nullopt);
  EXPECT_EQ(preferred_locale(), "unknown");
}

TEST(SessionBanner, WritesIntoTheSessionLogFromTheSourcesWithoutTheAddress) {
  TempDir root;
  quillon::testing::TestDataRoot env(root.path());
  app::session_log_reset_for_testing();
  app::session_log_init();
  session_banner_set_sources({[] { return std::optional<size_t>(3); },
                              [] { return BannerAccount{true, false, "ann@example.com"}; },
                              [] { return std::optional<settings::Settings>(settings::Settings{}); }});
  session_banner();
  std::string log = read_file(*app::session_log_path());
  EXPECT_THAT(log, HasSubstr("INFO  [pid=" + std::to_string(getpid()) + "] [session] ===== SESSION START =====\n"));
  EXPECT_THAT(log, HasSubstr("] [session] monitors=3\n"));
  EXPECT_THAT(log, HasSubstr("] [session] authenticated=true offline=false email_hash=4159fa4f\n"));
  EXPECT_THAT(log, HasSubstr("] [session] features_on="));
  EXPECT_THAT(log, ::testing::Not(HasSubstr("ann@example.com")));
  EXPECT_LT(log.find("SESSION START"), log.find("monitors=3"));
  session_banner_set_sources({});
  app::session_log_reset_for_testing();
}

TEST(SessionBanner, ProbeLinePrecedesTheStartLineOnce) {
  quillon::testing::ConsoleCapture console;
  windows_version_probe();
  startup_running_on_line();
  startup_running_on_line();
  std::string out = console.out();
  // The probe may have run earlier in this process; then only the start lines remain.
  EXPECT_TRUE(running_on_name().starts_with("Linux ")) << running_on_name();
  std::string start = "[Startup] Running on " + running_on_name() + ", build: None\n";
  EXPECT_TRUE(out == "[Platform] Windows version detected: Unknown\n" + start + start || out == start + start) << out;
}

}  // namespace
}  // namespace quillon::lib

// The keyboard layout enforcer follows the settings: its state, its thread
// and its log lines.
#include <gtest/gtest.h>

#include "desktop_session_log.h"
#include "layout_enforcer/layout_enforcer.h"

namespace quillon::layout_enforcer {
namespace {

settings::Settings forced(bool on, std::string klid) {
  settings::Settings s;
  s.forceKeyboardLayoutEnabled = on;
  s.forcedKeyboardKlid = std::move(klid);
  return s;
}

TEST(LayoutEnforcer, IdentifiersReadAsEightUpperCaseHexDigits) {
  struct Case {
    const char* text;
    std::optional<std::string> klid;
  } cases[] = {
      {"  abc  ", "00000ABC"}, {"\t0409\n", "00000409"}, {"+1f", "0000001F"}, {"FFFFFFFF", "FFFFFFFF"},
      {"100000000", std::nullopt}, {"12G", std::nullopt}, {"", std::nullopt},   {"+", std::nullopt},
      {"0x1F", std::nullopt},      {"-1", std::nullopt},  {"++1", std::nullopt}, {"1 2", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(layout_klid_normalize(c.text), c.klid) << '"' << c.text << '"';
}

TEST(LayoutEnforcer, StartsRetargetsAndStopsAsTheSettingsSay) {
  keyboard_layout_enforcer_stop();
  layout_enforcer_wait_threads();
  quillon::testing::SessionLogCapture log;
  uint64_t g0 = layout_enforcer_state().generation;

  keyboard_layout_enforcer_start(forced(true, "  abc  "));
  layout_enforcer_wait_threads();
  EXPECT_EQ(log.count("layout", "started, enforcing keyboard 00000ABC"), 1) << log.text();
  EXPECT_EQ(layout_enforcer_last_thread_name(), "zorva-layout");
  auto st = layout_enforcer_state();
  EXPECT_TRUE(st.running);
  EXPECT_EQ(st.klid, "00000ABC");
  EXPECT_EQ(st.generation, g0 + 1);

  // Applying again only retargets: no second thread.
  keyboard_layout_enforcer_start(forced(true, "abc"));
  keyboard_layout_enforcer_start(forced(true, "409"));
  EXPECT_EQ(log.count("layout", "enforcing keyboard 00000ABC"), 1) << log.text();
  EXPECT_EQ(log.count("layout", "enforcing keyboard 00000409"), 1) << log.text();
  EXPECT_EQ(layout_enforcer_state().generation, g0 + 1);
  EXPECT_EQ(layout_enforcer_state().klid, "00000409");

  // A bad identifier stops it; "stopped" only while it ran.
  keyboard_layout_enforcer_start(forced(true, "12G"));
  keyboard_layout_enforcer_start(forced(true, ""));
  keyboard_layout_enforcer_start(forced(false, "abc"));
  EXPECT_EQ(log.count("layout", "stopped"), 1) << log.text();
  st = layout_enforcer_state();
  EXPECT_FALSE(st.running);
  EXPECT_EQ(st.klid, std::nullopt);
  EXPECT_EQ(st.generation, g0 + 4);

  // Switched off, then on again: a new thread.
  keyboard_layout_enforcer_start(forced(true, "abc"));
  layout_enforcer_wait_threads();
  EXPECT_EQ(log.count("layout", "started, enforcing keyboard 00000ABC"), 2) << log.text();
  keyboard_layout_enforcer_stop();
  EXPECT_EQ(log.count("layout", "stopped"), 2) << log.text();
}

TEST(LayoutEnforcer, LayoutCommandsAnswerThatControlIsNotAvailable) {
  EXPECT_EQ(get_installed_keyboard_layouts().error(), "Keyboard layout control not available on this platform");
  EXPECT_EQ(get_current_keyboard_layout().error(), "Keyboard layout control not available on this platform");
  EXPECT_EQ(keyboard_layout_info_json({"a", "b", "c", "d", "e"}).dump(),
            R"({"hkl":"a","displayName":"b","languageTag":"c","klid":"d","keyboardName":"e"})");
}

}  // namespace
}  // namespace quillon::layout_enforcer

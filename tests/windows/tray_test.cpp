#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "fixture.h"
#include "expansion/expansion_switch.h"
#include "lib/tray.h"
#include "settings/settings.h"
#include "shell/tray.h"
#include "shell/windows.h"
#include "windows/app_icon.h"
#include "settings/store/settings_store.h"
#include "support/temp_dir.h"
#include "windows/precreate.h"
#include "windows/settings_access.h"
#include "support/data_root.h"

using namespace quillon;
using quillon::testing::EventRecorder;
using quillon::testing::test_app;

namespace {

// A data folder of its own with the settings store reading it, and the
// expansion switch's followers as start-up connects them (the tray's icons),
// with the announcements recorded.
struct SwitchWorld {
  quillon::testing::TempDir root;
  quillon::testing::TestDataRoot data_root{root.path()};
  std::vector<bool> announced;
  explicit SwitchWorld(bool disabled) {
    std::filesystem::create_directories(root.path() / "quillex");
    settings::settings_store_reset_for_testing();
    auto s = settings::settings_default();
    s.expansionDisabled = disabled;
    (void)settings::settings_commit(s);
    expansion::expansion_disabled_set(disabled);
    expansion::expansion_switch_connect({lib::tray_expansion_icons_set, [this](bool d) { announced.push_back(d); }});
  }
  ~SwitchWorld() {
    expansion::expansion_switch_connect({});
    settings::settings_store_reset_for_testing();
  }
  bool saved() { return settings::settings_current()->expansionDisabled; }
};

std::shared_ptr<shell::MenuItem> item(const std::string& id) {
  for (const auto& i : shell::tray_active()->items())
    if (i->id() == id) return i;
  return nullptr;
}

}  // namespace

// The tray is built once per process, with expansion disabled in the
// settings; what it showed right after the install is kept for the first test.
struct InstalledTray {
  bool ok = false;
  bool checked_at_start = false;
  std::vector<uint8_t> icon_at_start;
};

const InstalledTray& installed_tray() {
  static InstalledTray t = [] {
    InstalledTray r;
    SwitchWorld world(true);
    r.ok = lib::tray_install(test_app()).ok();
    if (r.ok) {
      r.checked_at_start = item("disable_expansion")->checked();
      r.icon_at_start = shell::tray_active()->icon();
    }
    return r;
  }();
  return t;
}

TEST(Tray, StartsFromTheSettingsAndDisableExpansionFlipsFlagSettingIconsAndEvents) {
  ASSERT_TRUE(installed_tray().ok);
  EXPECT_TRUE(installed_tray().checked_at_start);
  EXPECT_EQ(installed_tray().icon_at_start, windows::expansion_off_icon_png());

  SwitchWorld world(true);
  lib::tray_expansion_icons_set(true);

  auto tray = shell::tray_active();
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(tray->tooltip(), "Zorva Quillon");
  std::vector<std::string> texts;
  for (const auto& i : tray->items()) texts.push_back(i->text());
  EXPECT_EQ(texts, (std::vector<std::string>{"Show Window", "Disable Expansion", "Permissions\xE2\x80\xA6", "Quit"}));
  EXPECT_TRUE(item("disable_expansion")->checked());
  EXPECT_TRUE(item("disable_expansion")->is_check());
  EXPECT_EQ(tray->icon(), windows::expansion_off_icon_png());

  // Two clicks: enabled, then disabled again.
  ASSERT_TRUE(tray->activate("Disable Expansion"));
  EXPECT_FALSE(expansion::expansion_disabled_get());
  EXPECT_FALSE(world.saved());
  EXPECT_FALSE(item("disable_expansion")->checked());
  auto embedded = windows::embedded_icon_png();
  EXPECT_EQ(tray->icon(), std::vector<uint8_t>(embedded.begin(), embedded.end()));
  ASSERT_TRUE(tray->activate("Disable Expansion"));
  EXPECT_TRUE(expansion::expansion_disabled_get());
  EXPECT_TRUE(world.saved());
  EXPECT_TRUE(item("disable_expansion")->checked());
  EXPECT_EQ(tray->icon(), windows::expansion_off_icon_png());
  EXPECT_EQ(world.announced, (std::vector<bool>{false, true}));
}

TEST(Tray, WithoutReadableSettingsTheFlagStillFlipsAndIsShown) {
  ASSERT_TRUE(installed_tray().ok);
  SwitchWorld world(false);
  std::filesystem::remove_all(world.root.path() / "quillex");
  std::filesystem::create_directories(world.root.path() / "quillex" / "settings.json");
  settings::settings_store_reset_for_testing();
  ASSERT_TRUE(shell::tray_active()->activate("disable_expansion"));
  EXPECT_TRUE(expansion::expansion_disabled_get());
  EXPECT_TRUE(item("disable_expansion")->checked());
  EXPECT_EQ(world.announced, std::vector<bool>{true});
  shell::tray_active()->activate("disable_expansion");
}
TEST(Tray, ShowWindowAndALeftClickShowTheMainWindowAndOtherClicksDoNot) {
  ASSERT_TRUE(installed_tray().ok);
  auto main = windows::main_window_get(test_app());
  ASSERT_TRUE(main.ok());
  (*main)->hide();
  shell::tray_active()->icon_event({shell::TrayIconEvent::Kind::Click, shell::TrayIconEvent::Button::Right,
                                    shell::TrayIconEvent::State::Up});
  shell::tray_active()->icon_event({shell::TrayIconEvent::Kind::Click, shell::TrayIconEvent::Button::Left,
                                    shell::TrayIconEvent::State::Down});
  shell::tray_active()->icon_event({shell::TrayIconEvent::Kind::DoubleClick, shell::TrayIconEvent::Button::Left,
                                    shell::TrayIconEvent::State::Up});
  EXPECT_FALSE((*main)->visible());
  shell::tray_active()->icon_event({shell::TrayIconEvent::Kind::Click, shell::TrayIconEvent::Button::Left,
                                    shell::TrayIconEvent::State::Up});
  EXPECT_TRUE((*main)->visible());
  EXPECT_TRUE((*main)->focused());
  (*main)->minimize();
  EXPECT_FALSE((*main)->visible());
  EventRecorder events;
  ASSERT_TRUE(shell::tray_active()->activate("Permissions\xE2\x80\xA6"));
  EXPECT_TRUE((*main)->visible());
  EXPECT_FALSE((*main)->minimized());
  ASSERT_EQ(events.events().size(), 1u);
  EXPECT_EQ(events.events()[0].event, "mac-permissions-open");
  EXPECT_TRUE(events.events()[0].payload.is_null());
  EXPECT_FALSE(shell::tray_active()->activate("No Such Item"));
}

TEST(MainWindow, ClosingHidesItAndTheSameWindowComesBack) {
  auto main = windows::main_window_get(test_app());
  ASSERT_TRUE(main.ok());
  (*main)->show();
  (*main)->request_close();
  EXPECT_FALSE((*main)->visible());
  auto again = windows::main_window_get(test_app());
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->get(), main->get());
  EXPECT_EQ(shell::window_find("main").get(), main->get());
}

TEST(AppIcon, TheGrayIconHasEqualChannelsAndKeepsAlpha) {
  auto color = windows::png_decode_rgba(windows::embedded_icon_png());
  ASSERT_TRUE(color.ok());
  EXPECT_EQ(color->width, 32u);
  auto gray = windows::png_decode_rgba(windows::expansion_off_icon_png());
  ASSERT_TRUE(gray.ok());
  ASSERT_EQ(gray->pixels.size(), color->pixels.size());
  bool any_colour = false;
  for (size_t i = 0; i < gray->pixels.size(); i += 4) {
    EXPECT_EQ(gray->pixels[i], gray->pixels[i + 1]);
    EXPECT_EQ(gray->pixels[i], gray->pixels[i + 2]);
    EXPECT_EQ(gray->pixels[i + 3], color->pixels[i + 3]);
    any_colour |= color->pixels[i] != color->pixels[i + 2];
  }
  EXPECT_TRUE(any_colour);
  windows::RgbaImage px{3, 1, {255, 0, 0, 255, 0, 255, 0, 10, 255, 255, 255, 0}};
  windows::grayscale_in_place(px);
  EXPECT_EQ(px.pixels, (std::vector<uint8_t>{76, 76, 76, 255, 149, 149, 149, 10, 255, 255, 255, 0}));
}

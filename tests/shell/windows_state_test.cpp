#include <gtest/gtest.h>

#include "shell/tray.h"
#include "shell/windows.h"

using namespace quillon::shell;

namespace {
WindowBuildSpec spec(const std::string& label) {
  WindowBuildSpec s;
  s.label = label;
  s.page = "x.html";
  s.width = 300;
  s.height = 220;
  return s;
}
}  // namespace

TEST(ShellWindows, StateFollowsShowHideFocusAndClickThrough) {
  auto a = window_build(spec("state-a"));
  auto b = window_build(spec("state-b"));
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_FALSE((*a)->visible());
  EXPECT_FALSE((*a)->focused());
  (*a)->set_focus();
  EXPECT_TRUE((*a)->visible());
  EXPECT_TRUE((*a)->focused());
  (*b)->set_focus();
  EXPECT_FALSE((*a)->focused()) << "one window has the focus at a time";
  EXPECT_TRUE((*b)->focused());
  (*b)->hide();
  EXPECT_FALSE((*b)->focused());
  EXPECT_EQ(focused_window_label(), std::nullopt);
  (*a)->set_ignore_cursor_events(true);
  EXPECT_TRUE((*a)->click_through());
  (*a)->set_always_on_top(true);
  EXPECT_TRUE((*a)->always_on_top());
  window_destroy("state-a");
  window_destroy("state-b");
  EXPECT_EQ(window_find("state-a"), nullptr);
}

TEST(ShellWindows, BuildRefusesADuplicateLabelAndUnsafePages) {
  ASSERT_TRUE(window_build(spec("dup")).ok());
  auto again = window_build(spec("dup"));
  EXPECT_FALSE(again.ok());
  for (const char* page : {"", "/abs.html", "../up.html"}) {
    auto s = spec("bad-page");
    s.page = page;
    EXPECT_FALSE(window_build(s).ok()) << page;
  }
  window_destroy("dup");
}

TEST(ShellWindows, PlacementFromTheBuildSpec) {
  auto s = spec("placed");
  s.centred = true;
  auto w = *window_build(s);
  EXPECT_EQ(w->frame().x, (kDesktopWidth - 300) / 2);
  EXPECT_EQ(w->frame().y, (kDesktopHeight - 220) / 2);
  auto m = spec("maxed");
  m.maximized = true;
  auto mw = *window_build(m);
  EXPECT_EQ(mw->frame().width, kDesktopWidth);
  EXPECT_EQ(mw->page_path(), "/x.html?label=maxed");
  window_destroy("placed");
  window_destroy("maxed");
}

TEST(ShellWindows, AnUnrefusedCloseDestroysTheWindow) {
  auto w = *window_build(spec("closable"));
  w->request_close();
  EXPECT_EQ(window_find("closable"), nullptr);
  auto kept = *window_build(spec("kept"));
  kept->on_close_requested([](Window& win) {
    win.hide();
    return true;
  });
  kept->show();
  kept->request_close();
  EXPECT_NE(window_find("kept"), nullptr);
  EXPECT_FALSE(kept->visible());
  window_destroy("kept");
}

TEST(ShellTray, ItemsKeepTheirCheckStateAndOnlyEnabledItemsActivate) {
  auto plain = *menu_item_new("a", "Alpha");
  auto check = *check_menu_item_new("b", "Beta", true);
  EXPECT_FALSE(menu_item_new("", "x").ok());
  std::vector<std::string> clicked;
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0};
  auto tray = tray_icon_build(TrayIconSpec{png, {plain, check}, "tip",
                                           [&](const std::string& id) { clicked.push_back(id); }, nullptr});
  ASSERT_TRUE(tray.ok());
  EXPECT_EQ(tray_active(), *tray);
  EXPECT_TRUE(check->checked());
  EXPECT_TRUE((*tray)->activate("Beta"));
  EXPECT_TRUE((*tray)->activate("a"));
  plain->set_enabled(false);
  EXPECT_FALSE((*tray)->activate("Alpha"));
  EXPECT_EQ(clicked, (std::vector<std::string>{"b", "a"}));
  EXPECT_FALSE(tray_icon_build(TrayIconSpec{{1, 2, 3}, {plain}, "", nullptr, nullptr}).ok());
  EXPECT_FALSE(tray_icon_build(TrayIconSpec{png, {}, "", nullptr, nullptr}).ok());
}

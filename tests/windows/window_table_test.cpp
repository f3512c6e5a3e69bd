#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <thread>

#include "fixture.h"
#include "shell/windows.h"
#include "windows/window_access.h"
#include "windows/window_table.h"

using namespace quillon;
using namespace quillon::windows;
using quillon::testing::test_app;

namespace {

// The main window stays: the process installs its close behaviour once.
void destroy_all_but_main_and_popup() {
  for (const auto& w : shell::windows_list())
    if (w->label() != "popup" && w->label() != "main") shell::window_destroy(w->label());
}

}  // namespace

// The 46 labels of the product's table and the gesture trail's overlay.
TEST(WindowTable, HoldsFortySevenLabelsOnThirtySevenPagesAndNoPopup) {
  const auto& t = window_table();
  ASSERT_EQ(t.size(), 47u);
  std::set<std::string> labels, pages;
  int titled = 0;
  for (const auto& r : t) {
    labels.insert(r.label);
    pages.insert(r.page);
    if (!r.title.empty()) ++titled;
  }
  EXPECT_EQ(labels.size(), 47u);
  EXPECT_EQ(pages.size(), 37u);
  EXPECT_EQ(titled, 4);
  EXPECT_EQ(window_table_find("popup"), nullptr);
  EXPECT_EQ(window_table_find("window-picker-numbers-2")->page, "window-picker-numbers.html");
  EXPECT_EQ(window_table_find("command-overlay-3")->page, "command-overlay.html");
  const auto* focus = window_table_find("focus-block-screen");
  EXPECT_TRUE(focus->takes_focus && focus->maximized && focus->transparent);
  EXPECT_EQ(focus->position, (std::pair{0.0, 0.0}));
  const auto* main = window_table_find("main");
  EXPECT_FALSE(main->transparent);
  EXPECT_TRUE(main->shadow && main->centred);
  EXPECT_EQ(main->title, "Zorva Quillon");
}

TEST(WindowCreation, EveryLabelOfTheTableCreatesItsWindowOnceWithItsPageAndStyle) {
  destroy_all_but_main_and_popup();
  for (const auto& row : window_table()) {
    auto w = window_get_or_create(test_app(), row.label);
    ASSERT_TRUE(w.ok()) << row.label << ": " << w.error();
    EXPECT_EQ((*w)->label(), row.label);
    EXPECT_EQ((*w)->page_path(), "/" + row.page + "?label=" + row.label);
    const bool main = row.label == "main";
    // The main window may have been shown by another test; the others start hidden.
    if (!main) {
      EXPECT_FALSE((*w)->visible()) << row.label;
    }
    EXPECT_EQ((*w)->always_on_top(), !main) << row.label;
    EXPECT_EQ((*w)->spec().resizable, main) << row.label;
    EXPECT_FALSE((*w)->spec().decorations);
    EXPECT_EQ((*w)->spec().transparent, row.transparent);
    auto f = (*w)->frame();
    if (row.maximized) {
      EXPECT_EQ(f.width, shell::kDesktopWidth);
    } else {
      EXPECT_EQ(f.width, static_cast<int32_t>(row.width)) << row.label;
      EXPECT_EQ(f.height, static_cast<int32_t>(row.height)) << row.label;
    }
    if (row.position) {
      EXPECT_EQ(f.x, static_cast<int32_t>(row.position->first));
    }
    // A second request returns the same window.
    auto again = window_get_or_create(test_app(), row.label);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->get(), w->get());
  }
  EXPECT_EQ(shell::window_find("image-paster-overlay")->frame().x, 100);
  EXPECT_EQ(shell::window_find("main")->frame().x, (1920 - 1000) / 2);
  EXPECT_EQ(shell::window_find("main")->spec().min_size, (std::pair{800.0, 600.0}));
  destroy_all_but_main_and_popup();
}

TEST(WindowCreation, LabelsOutsideTheTableAreRefusedWithTheirTextAndCreateNothing) {
  // "popup" is refused although the shell may have it open.
  for (const char* label : {"popup", "Main", "nope", "", "command-overlay-4"}) {
    auto w = window_get_or_create(test_app(), label);
    ASSERT_FALSE(w.ok()) << label;
    EXPECT_EQ(w.error(), std::string("Unknown lazy window label: ") + label);
    EXPECT_FALSE(window_ensure_ready(test_app(), label).ok());
    if (std::string(label) != "popup") {
      EXPECT_EQ(shell::window_find(label), nullptr);
    }
  }
}

TEST(WindowCreation, ConcurrentRequestsForOneMissingLabelCreateOneWindow) {
  shell::window_destroy("mouse-menu");
  std::vector<std::thread> threads;
  std::vector<shell::Window*> got(8, nullptr);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      auto w = window_get_or_create(test_app(), "mouse-menu");
      if (w) got[i] = w->get();
    });
  for (auto& t : threads) t.join();
  for (auto* p : got) EXPECT_EQ(p, got[0]);
  EXPECT_NE(got[0], nullptr);
  int count = 0;
  for (const auto& w : shell::windows_list()) count += w->label() == "mouse-menu";
  EXPECT_EQ(count, 1);
  shell::window_destroy("mouse-menu");
}

TEST(WindowCreation, FocusGoesBackToTheFrontmostAppOnlyForWindowsThatDoNotTakeFocus) {
  std::atomic<int32_t> pid{4242};
  std::vector<int32_t> handed;
  std::mutex mu;
  quillon::testing::PartsChange focus([&](WindowsParts& p) {
    p.last_activated_pid = [&] { return pid.load(); };
    p.focus_hand_back = [&](shell::App&, int32_t handed_pid) {
      std::lock_guard g(mu);
      handed.push_back(handed_pid);
    };
  });
  struct Case {
    const char* label;
    int32_t frontmost;
    bool hands_back;
  } cases[] = {{"radial-menu", 4242, true},
               {"tether-prompt", 4242, false},
               {"chain-indicator", static_cast<int32_t>(getpid()), false},
               {"capslock-indicator", 0, false}};
  for (const auto& c : cases) {
    shell::window_destroy(c.label);
    handed.clear();
    pid = c.frontmost;
    ASSERT_TRUE(window_get_or_create(test_app(), c.label).ok());
    EXPECT_EQ(handed.size(), c.hands_back ? 1u : 0u) << c.label;
    if (c.hands_back && !handed.empty()) {
      EXPECT_EQ(handed[0], c.frontmost);
    }
    // An existing window hands nothing back.
    handed.clear();
    ASSERT_TRUE(window_get_or_create(test_app(), c.label).ok());
    EXPECT_TRUE(handed.empty());
    shell::window_destroy(c.label);
  }
}

TEST(WindowLabels, TheCleanupIteratorSkipsMainAndPopup) {
  std::vector<std::string> labels = {"main", "popup", "radial-menu", "main", "ai-indicator"};
  auto it = labels.begin();
  EXPECT_EQ(window_label_not_main_or_popup(it, labels.end()), "radial-menu");
  EXPECT_EQ(window_label_not_main_or_popup(it, labels.end()), "ai-indicator");
  EXPECT_EQ(window_label_not_main_or_popup(it, labels.end()), std::nullopt);
}

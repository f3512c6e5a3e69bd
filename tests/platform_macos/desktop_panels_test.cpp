#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <vector>

#include "platform/host/panels_objc_runtime.h"
#include "platform/host/panels.h"
#include "platform/macos/main_thread.h"
#include "platform/macos/panels/overlay_panels.h"
#include "platform/macos/panels/panel_classes.h"
#include "platform/macos/panels/panel_convert.h"
#include "platform_macos/desktop_session_log.h"

namespace quillon::platform::macos {
namespace {

using host::NativeWindow;

// The main thread's queue: posted work runs when the test drains it.
class PanelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main_thread_set_poster([this](std::function<void()> work) {
      std::lock_guard g(mu_);
      queue_.push_back(std::move(work));
      return true;
    });
  }
  void TearDown() override { main_thread_set_poster(nullptr); }

  void drain() {
    std::vector<std::function<void()>> work;
    {
      std::lock_guard g(mu_);
      work.swap(queue_);
    }
    for (auto& w : work) w();
  }
  size_t pending() {
    std::lock_guard g(mu_);
    return queue_.size();
  }
  static std::string class_of(const NativeWindow& w) { return w.state().cls->name; }

  std::mutex mu_;
  std::vector<std::function<void()>> queue_;
};

void expect_panel_flags(const host::NativeWindowState& s, int64_t level) {
  EXPECT_TRUE(s.style_mask & host::kStyleNonactivatingPanel);
  EXPECT_TRUE(s.style_mask & host::kStyleTitled);  // other bits kept
  EXPECT_EQ(s.level, level);
  EXPECT_EQ(s.collection_behavior, 0x151u);
  EXPECT_FALSE(s.hides_on_deactivate);
  EXPECT_EQ(s.sharing_type, host::kSharingNone);
}

TEST_F(PanelsTest, OverlayIsConvertedOnceAndReshownAsClickThrough) {
  PanelTarget overlay{"test-overlay-once", host::create_native_window("test-overlay-once")};
  overlay.native->set_hides_on_deactivate(true);
  overlay_panel_show(overlay);
  EXPECT_EQ(class_of(*overlay.native), "QuillonShellWindow");  // nothing before the main thread runs
  drain();
  auto s = overlay.native->state();
  EXPECT_EQ(class_of(*overlay.native), kPopupPanelClassName);
  expect_panel_flags(s, 101);
  EXPECT_TRUE(s.floating_panel);
  EXPECT_TRUE(s.becomes_key_only_if_needed);
  EXPECT_TRUE(s.prevents_activation);
  EXPECT_TRUE(s.ignores_mouse_events);
  EXPECT_TRUE(s.visible);
  EXPECT_FALSE(s.key);
  EXPECT_EQ(s.app_activations, 0);
  EXPECT_FALSE(host::objc_runtime().send(s.cls, "canBecomeKeyWindow").value());

  overlay_panel_hide(overlay);
  drain();
  EXPECT_FALSE(overlay.native->state().visible);

  // Something else changed the window meanwhile; a second show does not convert again.
  overlay.native->set_style_mask(host::kStyleTitled);
  overlay.native->set_level(0);
  overlay.native->set_ignores_mouse_events(false);
  EXPECT_FALSE(panel_conversion_note("test-overlay-once"));  // logged once only
  overlay_panel_show(overlay);
  drain();
  s = overlay.native->state();
  EXPECT_EQ(s.style_mask, host::kStyleTitled);
  EXPECT_EQ(s.level, 101);
  EXPECT_TRUE(s.ignores_mouse_events);
  EXPECT_TRUE(s.visible);
  EXPECT_EQ(s.front_orders, 2);
}

TEST_F(PanelsTest, OverlayLaterShownAsKeyPanelIsConvertedAgain) {
  PanelTarget form{"test-form", host::create_native_window("test-form")};
  overlay_panel_show(form);
  drain();
  ASSERT_TRUE(key_panel_present(form));
  drain();
  auto s = form.native->state();
  EXPECT_EQ(class_of(*form.native), kKeyPanelClassName);
  expect_panel_flags(s, 3);
  EXPECT_FALSE(s.ignores_mouse_events);
  EXPECT_TRUE(s.key);
  EXPECT_TRUE(s.visible);
  EXPECT_FALSE(s.becomes_key_only_if_needed);
  EXPECT_EQ(s.app_activations, 0);
  EXPECT_FALSE(host::objc_runtime().send(s.cls, "canBecomeMainWindow").value());

  // Without a native window the caller falls back to the shell's show.
  EXPECT_FALSE(key_panel_present({"test-form-without-native", nullptr}));
  EXPECT_EQ(pending(), 0u);
}

TEST_F(PanelsTest, DifferentInstanceSizeKeepsTheClassButAppliesTheRest) {
  const host::ObjcClass* wide = host::objc_runtime().define_window_class("TestWideWindow", 24);
  auto native = host::create_native_window("test-wide", wide);
  EXPECT_FALSE(panel_convert_nonactivating(*native, kPopUpMenuWindowLevel, PanelFocus::NotFocusable));
  auto s = native->state();
  EXPECT_EQ(s.cls, wide);
  expect_panel_flags(s, 101);
  EXPECT_TRUE(s.prevents_activation);
  EXPECT_FALSE(s.floating_panel);
  EXPECT_FALSE(s.becomes_key_only_if_needed);
}

TEST_F(PanelsTest, MissingPanelClassOrActivationCallStillConfigures) {
  host::ObjcRuntime& rt = host::objc_runtime();
  // The panel class cannot be found nor created (its name is taken by a hidden class).
  ASSERT_NE(panel_class(false), nullptr);
  rt.set_class_missing(kPopupPanelClassName, true);
  rt.set_class_missing("NSPanel", true);
  EXPECT_EQ(panel_class(false), nullptr);
  auto native = host::create_native_window("test-no-panel-class");
  EXPECT_FALSE(panel_convert_nonactivating(*native, kPopUpMenuWindowLevel, PanelFocus::NotFocusable));
  expect_panel_flags(native->state(), 101);
  rt.set_class_missing(kPopupPanelClassName, false);
  rt.set_class_missing("NSPanel", false);

  ASSERT_TRUE(rt.remove_method("NSWindow", "_setPreventsActivation:"));
  auto plain = host::create_native_window("test-no-prevent");
  EXPECT_TRUE(panel_convert_nonactivating(*plain, kPopUpMenuWindowLevel, PanelFocus::NotFocusable));
  EXPECT_FALSE(plain->state().prevents_activation);
  expect_panel_flags(plain->state(), 101);
  rt.restore_method("NSWindow", "_setPreventsActivation:", true);
}

TEST_F(PanelsTest, NewWindowIsConvertedEvenWhenItReusesAReleasedWindowsMemory) {
  for (int i = 0; i < 20; ++i) {
    std::string label = "test-reused-" + std::to_string(i);
    PanelTarget w{label, host::create_native_window(label)};
    overlay_panel_show(w);
    drain();
    EXPECT_EQ(class_of(*w.native), kPopupPanelClassName) << i;
    EXPECT_EQ(w.native->state().level, 101);
    // The window goes away; the next one is likely allocated at the same address.
  }
}

TEST_F(PanelsTest, PopupInstallAndHide) {
  auto popup = host::create_native_window("popup");
  popup_panel_startup(false, popup);
  popup_panel_startup(true, nullptr);
  EXPECT_EQ(pending(), 0u);

  popup_panel_startup(true, popup);
  drain();
  EXPECT_EQ(popup_window(), popup);
  EXPECT_TRUE(popup_ignores_mouse().load());
  auto s = popup->state();
  EXPECT_EQ(class_of(*popup), kPopupPanelClassName);
  expect_panel_flags(s, 101);
  EXPECT_TRUE(s.ignores_mouse_events);

  // The popup turned its mouse events on while shown; hiding turns them off again.
  popup_ignores_mouse().store(false);
  popup->set_ignores_mouse_events(false);
  popup->order_front_regardless();
  popup_hide_step(popup);
  s = popup->state();
  EXPECT_FALSE(s.visible);
  EXPECT_TRUE(s.ignores_mouse_events);
  EXPECT_TRUE(popup_ignores_mouse().load());
}

TEST_F(PanelsTest, NothingHappensWithoutANativeWindowOrAMainThread) {
  overlay_panel_show({"test-no-native", nullptr});
  overlay_panel_hide({"test-no-native", nullptr});
  EXPECT_EQ(pending(), 0u);
  EXPECT_TRUE(panel_conversion_note("test-no-native"));  // the show stopped before logging

  main_thread_set_poster(nullptr);
  PanelTarget w{"test-no-main", host::create_native_window("test-no-main")};
  overlay_panel_show(w);  // posting fails; ignored
  EXPECT_EQ(class_of(*w.native), "QuillonShellWindow");
  EXPECT_FALSE(w.native->state().visible);
}

}  // namespace
}  // namespace quillon::platform::macos

namespace quillon::platform::macos {
namespace {

TEST_F(PanelsTest, ConversionsAreLoggedWithTheirDetails) {
  quillon::testing::SessionLogCapture log;
  PanelTarget overlay{"test-logged-overlay", host::create_native_window("test-logged-overlay")};
  overlay_panel_show(overlay);
  overlay_panel_show(overlay);
  drain();
  EXPECT_EQ(log.count("mac/panel", "window 'test-logged-overlay' converted to a panel (kept for the process lifetime)"), 1);

  ASSERT_TRUE(key_panel_present(overlay));
  ASSERT_TRUE(key_panel_present(overlay));
  drain();
  EXPECT_EQ(log.count("mac/panel", "key panel installed (class_swapped=true)"), 1);

  const host::ObjcClass* wide = host::objc_runtime().define_window_class("TestWiderWindow", 24);
  auto native = host::create_native_window("test-wider", wide);
  panel_convert_nonactivating(*native, kPopUpMenuWindowLevel, PanelFocus::NotFocusable);
  EXPECT_EQ(log.count("mac/panel", "class swap refused: instance sizes differ (272 vs 256)"), 1);

  popup_panel_startup(false, nullptr);
  popup_panel_startup(true, nullptr);
  EXPECT_EQ(log.count("mac/panel", "popup window missing — panel not installed"), 1);
  EXPECT_EQ(log.count("mac/panel", "popup has no NSWindow — panel not installed"), 1);
  popup_panel_install(host::create_native_window("popup"));
  EXPECT_EQ(log.count("mac/panel", "popup installed as non-activating panel (class_swapped=true)"), 1);
}

}  // namespace
}  // namespace quillon::platform::macos

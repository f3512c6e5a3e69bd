// The simulated desktop driven by the host's keyboard: applications, the
// focused text field, event taps, displays, Caps Lock and the control routes.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/clock.h"
#include "platform/host/app_pasteboard.h"
#include "platform/host/apps.h"
#include "platform/host/caps_lock.h"
#include "platform/host/displays.h"
#include "platform/host/event_post.h"
#include "platform/host/event_source.h"
#include "platform/host/event_tap.h"
#include "platform/host/input_routes.h"
#include "platform/host/key_input.h"
#include "platform/host/keyboard_layout.h"
#include "platform/host/pasteboard.h"
#include "platform/host/permissions.h"
#include "platform/host/screen_images.h"
#include "clipboard/base64.h"

using namespace quillon;
using namespace quillon::platform::host;

namespace {

class Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    apps_reset();
    keyboard_layout_select(kLayoutUS);
    ASSERT_TRUE(apps_launch({"com.example.editor", "Editor", "", true}).ok());
  }
  void TearDown() override {
    apps_reset();
    keyboard_layout_select(kLayoutUS);
  }
  std::string text() { return apps_frontmost()->text; }
  std::pair<size_t, size_t> sel() {
    auto a = apps_frontmost();
    return {a->selection_start, a->selection_end};
  }
  void keys(std::vector<KeyPress> k) { ASSERT_TRUE(key_input_press(k).ok()); }
};

TEST_F(Desktop, TypedTextReachesTheFocusedField) {
  ASSERT_TRUE(key_input_type_text("Hello, World! 42\tend\nnext").ok());
  EXPECT_EQ(text(), "Hello, World! 42\tend\nnext");
  EXPECT_EQ(sel(), std::make_pair(size_t{25}, size_t{25}));
}

TEST_F(Desktop, GermanLayoutTypesThroughDeadKeysAndOption) {
  keyboard_layout_select(kLayoutGerman);
  ASSERT_TRUE(key_input_type_text("Grüße: café, ô, ñ @ zy").ok());
  EXPECT_EQ(text(), "Grüße: café, ô, ñ @ zy");
  auto st = key_input_type_text("\u4e2d");
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.error().find("U+4E2D"), std::string::npos);
}

TEST_F(Desktop, EditingKeysAndCommandShortcuts) {
  ASSERT_TRUE(key_input_type_text("abcdef").ok());
  keys({{"Backspace"}, {"Left"}, {"Left", {"shift"}}, {"Left", {"shift"}}});
  EXPECT_EQ(text(), "abcde");
  EXPECT_EQ(sel(), std::make_pair(size_t{2}, size_t{4}));
  keys({{"c", {"cmd"}}});
  EXPECT_EQ(app_pasteboard_get_text(), std::optional<std::string>("cd"));
  EXPECT_EQ(general_pasteboard_host().string_for_type(uti::kPlainText), std::optional<std::string>("cd"));
  keys({{"x", {"cmd"}}});
  EXPECT_EQ(text(), "abe");
  keys({{"Right", {"cmd"}}, {"v", {"cmd"}}});
  EXPECT_EQ(text(), "abecd");
  keys({{"z", {"cmd"}}});
  EXPECT_EQ(text(), "abe");
  keys({{"z", {"cmd", "shift"}}});
  EXPECT_EQ(text(), "abecd");
  keys({{"a", {"cmd"}}});
  EXPECT_EQ(sel(), std::make_pair(size_t{0}, size_t{5}));
  // Typing replaces the selection; Home and End scroll without moving the
  // caret, as in a Mac text view; forward Delete at the end does nothing.
  keys({{"KeyQ"}, {"Home"}, {"Delete"}, {"End"}, {"Return"}, {"Tab"}});
  EXPECT_EQ(text(), "q\n\t");
  keys({{"Up"}, {"Num7"}});
  EXPECT_EQ(text(), "q7\n\t");
  keys({{"Left", {"cmd"}}, {"Delete"}});
  EXPECT_EQ(text(), "7\n\t");
}

TEST_F(Desktop, OptionArrowsMoveByWordAndShiftExtends) {
  ASSERT_TRUE(key_input_type_text("one, two  wörd\nnext").ok());
  struct Step {
    std::vector<KeyPress> keys;
    std::pair<size_t, size_t> sel;
  } steps[] = {
      {{{"Left", {"alt"}}}, {15, 15}},                       // start of "next"
      {{{"Left", {"alt"}}}, {10, 10}},                       // across the line break to "wörd"
      {{{"Left", {"alt"}}, {"Left", {"alt"}}}, {0, 0}},      // past "two" and the comma
      {{{"Right", {"alt"}}}, {3, 3}},                        // end of "one"
      {{{"Right", {"alt", "shift"}}}, {3, 8}},               // Shift extends to the end of "two"
      {{{"Right", {"alt"}}, {"Right", {"alt"}}, {"Right", {"alt"}}}, {19, 19}},
  };
  keys({{"Right", {"cmd"}}});
  for (const auto& s : steps) {
    keys(s.keys);
    EXPECT_EQ(sel(), s.sel);
  }
  EXPECT_EQ(text(), "one, two  wörd\nnext");
}

TEST_F(Desktop, TypingUndoesAsOneStepAndCountsCharactersNotBytes) {
  ASSERT_TRUE(key_input_type_text("héllo wörld").ok());
  keys({{"Backspace"}, {"Left"}, {"Left", {"shift"}}});
  EXPECT_EQ(text(), "héllo wörl");
  EXPECT_EQ(sel(), std::make_pair(size_t{8}, size_t{9}));
  keys({{"z", {"cmd"}}});
  EXPECT_EQ(text(), "héllo wörld");
  keys({{"z", {"cmd"}}});
  EXPECT_EQ(text(), "");
}

// Each undo step is a whole copy of the text: a long text is not kept in the
// history (a hundred steps of it would be a hundred copies), short edits
// still undo.
TEST_F(Desktop, TheUndoHistoryKeepsNoCopyOfALongText) {
  const std::string long_text(1'500'000, 'w');
  app_pasteboard_set_text(long_text);
  keys({{"v", {"cmd"}}});
  EXPECT_EQ(text().size(), long_text.size());
  keys({{"a", {"cmd"}}, {"Backspace"}});
  EXPECT_EQ(text(), "");
  keys({{"z", {"cmd"}}});
  EXPECT_EQ(text(), "") << "the long text is not kept to be undone";
  ASSERT_TRUE(key_input_type_text("short").ok());
  keys({{"Backspace"}, {"z", {"cmd"}}});
  EXPECT_EQ(text(), "short");
}

TEST_F(Desktop, OnlyTheFrontmostApplicationReceivesKeys) {
  auto other = apps_launch({"com.example.notes", "Notes", "start", false});
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE(key_input_type_text("x").ok());
  EXPECT_EQ(apps_frontmost()->bundle_id, "com.example.editor");
  ASSERT_TRUE(apps_activate(*other));
  ASSERT_TRUE(key_input_type_text("!").ok());
  auto list = apps_list();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].text, "x");
  EXPECT_EQ(list[1].text, "start!");
  EXPECT_FALSE(apps_activate(1));
  EXPECT_FALSE(apps_launch({"", "", "", true}).ok());
}

TEST_F(Desktop, KeyboardPostsModifiersAsFlagsChangedEventsWithDeviceBits) {
  event_post_record(true);
  keys({{"a", {"cmd", "shift"}}});
  auto rec = event_post_take_recorded();
  event_post_record(false);
  ASSERT_EQ(rec.size(), 6u);
  struct Want {
    uint32_t type;
    int64_t keycode;
    uint64_t flags;
  } want[] = {{kEventFlagsChanged, 55, kFlagCommand | kDeviceLeftCommand},
              {kEventFlagsChanged, 56, kFlagCommand | kDeviceLeftCommand | kFlagShift | kDeviceLeftShift},
              {kEventKeyDown, 0, kFlagCommand | kDeviceLeftCommand | kFlagShift | kDeviceLeftShift},
              {kEventKeyUp, 0, kFlagCommand | kDeviceLeftCommand | kFlagShift | kDeviceLeftShift},
              {kEventFlagsChanged, 56, kFlagCommand | kDeviceLeftCommand},
              {kEventFlagsChanged, 55, 0}};
  for (size_t i = 0; i < rec.size(); ++i) {
    EXPECT_EQ(rec[i].event->type(), want[i].type) << i;
    EXPECT_EQ(rec[i].event->integer_field(kFieldKeyboardKeycode), want[i].keycode) << i;
    EXPECT_EQ(rec[i].event->flags(), want[i].flags) << i;
    EXPECT_EQ(rec[i].event->integer_field(kFieldSourceUserData), 0) << i;
  }
  EXPECT_FALSE(event_source_key_state(EventSourceState::HIDSystem, 55));
}

TEST_F(Desktop, KeyNamesAndAliases) {
  struct Case {
    const char* name;
    std::optional<uint16_t> code;
  } cases[] = {{"KeyA", 0},   {"a", 0},        {"Z", 6},          {"7", 26},     {"Num1", 18},
               {"Left", 123}, {"RightArrow", 124}, {"Enter", 36}, {"Escape", 53}, {"ShiftLeft", 56},
               {"Nope", std::nullopt}, {"", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(key_input_keycode_for_name(c.name), c.code) << c.name;
  EXPECT_FALSE(key_input_press({{"Nope"}}).ok());
  EXPECT_FALSE(key_input_press({{"a", {"hyper"}}}).ok());
}

// An active tap on this test's own run loop thread.
struct TapThread {
  std::atomic<bool> stop{false};
  RunLoopRef loop;
  std::thread thread;
  EventTapRef tap;
  TapThread(TapOptions options, uint64_t mask, TapCallback cb) {
    std::atomic<bool> ready{false};
    thread = std::thread([&, options, mask, cb] {
      loop = run_loop_current();
      tap = event_tap_create(TapLocation::Session, TapPlacement::HeadInsert, options, mask, cb, nullptr);
      event_tap_add_to_run_loop(tap, loop);
      ready = true;
      while (!stop) run_loop_run_in_mode(0.05, false);
    });
    while (!ready) std::this_thread::yield();
  }
  ~TapThread() {
    event_tap_invalidate(tap);
    stop = true;
    loop->stop();
    thread.join();
  }
};

constexpr uint64_t kKeyMask = (1u << kEventKeyDown) | (1u << kEventKeyUp);

TEST_F(Desktop, ActiveTapSeesAndSwallowsKeysOnItsRunLoop) {
  std::atomic<int> seen{0};
  TapThread t(TapOptions::Default, kKeyMask, [&](TapProxy, uint32_t, EventRef e, void*) -> EventRef {
    ++seen;
    if (e->integer_field(kFieldKeyboardKeycode) == 7) return nullptr;  // swallow x
    return e;
  });
  ASSERT_TRUE(t.tap);
  ASSERT_TRUE(key_input_type_text("axb").ok());
  EXPECT_EQ(text(), "ab");
  EXPECT_EQ(seen.load(), 6);
  // Secure Input blinds the taps to keys.
  permissions_host().set_secure_input(true);
  ASSERT_TRUE(key_input_type_text("x").ok());
  permissions_host().set_secure_input(false);
  EXPECT_EQ(text(), "abx");
  EXPECT_EQ(seen.load(), 6);
}

TEST_F(Desktop, TapCreationNeedsItsPermission) {
  auto cb = [](TapProxy, uint32_t, EventRef e, void*) { return e; };
  permissions_host().set_accessibility(false);
  EXPECT_EQ(event_tap_create(TapLocation::Session, TapPlacement::HeadInsert, TapOptions::Default, kKeyMask, cb, nullptr), nullptr);
  auto listen = event_tap_create(TapLocation::Session, TapPlacement::HeadInsert, TapOptions::ListenOnly, kKeyMask, cb, nullptr);
  EXPECT_NE(listen, nullptr);
  event_tap_invalidate(listen);
  permissions_host().set_accessibility(true);
  event_taps_fail_next(1);
  EXPECT_EQ(event_tap_create(TapLocation::Session, TapPlacement::HeadInsert, TapOptions::Default, kKeyMask, cb, nullptr), nullptr);
  auto ok = event_tap_create(TapLocation::Session, TapPlacement::HeadInsert, TapOptions::Default, kKeyMask, cb, nullptr);
  ASSERT_NE(ok, nullptr);
  EXPECT_TRUE(event_tap_is_enabled(ok));
  event_tap_invalidate(ok);
  EXPECT_FALSE(event_tap_is_enabled(ok));
}

TEST_F(Desktop, SlowTapIsDisabledToldAndPassesTheEvent) {
  auto clock = std::make_shared<core::ManualClock>();
  core::set_clock(clock);
  std::atomic<bool> release{false};
  std::atomic<uint32_t> notice{0};
  {
    TapThread t(TapOptions::Default, kKeyMask, [&](TapProxy, uint32_t type, EventRef e, void*) -> EventRef {
      if (type == kEventTapDisabledByTimeout) {
        notice = type;
        return e;
      }
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return nullptr;  // would swallow, but too late
    });
    std::thread typer([] { (void)key_input_key_event(0, KeyAction::Down); });
    // The posting thread waits for the tap on the manual clock.
    while (!t.tap || event_tap_is_enabled(t.tap)) {
      clock->advance(kTapCallbackLimit);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    typer.join();
    EXPECT_EQ(text(), "a");
    release = true;
    while (notice == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(notice.load(), kEventTapDisabledByTimeout);
  }
  core::set_clock(nullptr);
  ASSERT_TRUE(key_input_key_event(0, KeyAction::Up).ok());
}

TEST_F(Desktop, ListenOnlyTapSeesThePointerAndCannotSwallow) {
  std::atomic<int> moves{0};
  TapThread t(TapOptions::ListenOnly, 1u << kEventMouseMoved, [&](TapProxy, uint32_t, EventRef, void*) -> EventRef {
    ++moves;
    return nullptr;
  });
  ASSERT_TRUE(pointer_move({300, 200}).ok());
  ASSERT_TRUE(pointer_move({310, 220}).ok());
  while (moves < 2) std::this_thread::yield();
  EXPECT_EQ(hid_cursor_location().x, 310);
  EXPECT_EQ(hid_cursor_location().y, 220);
  ASSERT_TRUE(pointer_button(0, true).ok());
  EXPECT_TRUE(event_source_button_state(EventSourceState::HIDSystem, 0));
  ASSERT_TRUE(pointer_button(0, false).ok());
  EXPECT_FALSE(event_source_button_state(EventSourceState::HIDSystem, 0));
}

TEST(HostCapsLock, ServiceSetsTheLockAndPostsItsFlagsChangedEvent) {
  caps_lock_reset();
  uint32_t service = io_service_get_matching_service("IOHIDSystem");
  ASSERT_NE(service, 0u);
  EXPECT_EQ(io_service_get_matching_service("IOOther"), 0u);
  uint32_t conn = 0;
  ASSERT_EQ(io_service_open(service, kIOHIDParamConnectType, &conn), kIOReturnSuccess);
  event_post_record(true);
  ASSERT_EQ(iohid_set_modifier_lock_state(conn, kIOHIDCapsLockState, true), kIOReturnSuccess);
  ASSERT_EQ(iohid_set_modifier_lock_state(conn, kIOHIDCapsLockState, true), kIOReturnSuccess);  // no change
  event_wait_processed(event_post(TapLocation::HID, nullptr));
  auto rec = event_post_take_recorded();
  event_post_record(false);
  ASSERT_EQ(rec.size(), 1u);
  EXPECT_EQ(rec[0].event->type(), kEventFlagsChanged);
  EXPECT_EQ(rec[0].event->integer_field(kFieldKeyboardKeycode), 57);
  EXPECT_EQ(rec[0].event->flags(), kFlagCapsLock);
  bool on = false;
  ASSERT_EQ(iohid_get_modifier_lock_state(conn, kIOHIDCapsLockState, &on), kIOReturnSuccess);
  EXPECT_TRUE(on);
  caps_lock_fail_set(kIOReturnNotPermitted);
  EXPECT_EQ(iohid_set_modifier_lock_state(conn, kIOHIDCapsLockState, false), kIOReturnNotPermitted);
  EXPECT_TRUE(caps_lock_hid_state());
  caps_lock_fail_open(kIOReturnNotPermitted);
  EXPECT_EQ(io_service_open(service, kIOHIDParamConnectType, &conn), kIOReturnNotPermitted);
  caps_lock_reset();
}

TEST_F(Desktop, CapsLockKeyTogglesTheLockAndUpperCasesLetters) {
  caps_lock_reset();
  keys({{"CapsLock"}});
  EXPECT_TRUE(caps_lock_hid_state());
  ASSERT_TRUE(key_input_type_text("ab1").ok());
  keys({{"CapsLock"}});
  ASSERT_TRUE(key_input_type_text("c").ok());
  EXPECT_EQ(text(), "AB1c");
  caps_lock_reset();
}

TEST(HostDisplays, ReplaceValidatesAndFillsIdsAndScreensFlipToCocoa) {
  displays_reset();
  auto d = displays_current();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_TRUE(d[0].main && d[0].built_in);
  EXPECT_EQ(cg_display_copy_mode(d[0].id)->pixel_width, 1920u);
  EXPECT_FALSE(displays_replace({}).ok());
  HostDisplay bad;
  bad.frame = {0, 0, 0, 10};
  EXPECT_FALSE(displays_replace({bad}).ok());

  HostDisplay a, b;
  a.frame = {0, 0, 1440, 900};
  a.scale = 2;
  a.visible_frame = HostRect{0, 25, 1440, 800};
  b.frame = {1440, -100, 1920, 1080};
  ASSERT_TRUE(displays_replace({a, b}).ok());
  auto ids = cg_active_display_list(16);
  ASSERT_TRUE(ids.ok());
  ASSERT_EQ(ids->size(), 2u);
  EXPECT_NE((*ids)[0], (*ids)[1]);
  EXPECT_EQ(cg_main_display_id(), (*ids)[0]);
  EXPECT_EQ(cg_display_copy_mode((*ids)[0])->pixel_width, 2880u);
  EXPECT_EQ(cg_display_uuid_string((*ids)[0]).size(), 36u);
  auto screens = ns_screens();
  ASSERT_EQ(screens.size(), 2u);
  // Cocoa: y up from the bottom of the main screen.
  EXPECT_DOUBLE_EQ(screens[0].visible_frame.y, 75);
  EXPECT_DOUBLE_EQ(screens[1].frame.y, 900 - (-100 + 1080));
  displays_fail_queries(true);
  EXPECT_FALSE(cg_active_display_list(16).ok());
  displays_reset();
  EXPECT_TRUE(cg_active_display_list(16).ok());
}

TEST(HostRoutes, KeyEntriesHoldReleaseAndWaitAndAreCheckedBeforeAnyIsPlayed) {
  apps_reset();
  keyboard_layout_select(kLayoutUS);
  ASSERT_EQ(handle_post_apps({"POST", "/apps", "", R"({"bundleId":"com.example.k","name":"K","text":""})"}).status, 200);
  auto field = [] {
    nlohmann::json state;
    contribute_focused(state);
    return state["focused"]["text"].get<std::string>();
  };

  // Shift held across two strokes and a pause, then released; a key pressed
  // and released by hand; an entry without action keeps its old meaning.
  auto ok = handle_post_keys({"POST", "/keys", "",
                              R"({"keys":[{"key":"ShiftLeft","action":"down"},{"key":"a"},{"waitMs":1},)"
                              R"({"key":"KeyB"},{"key":"ShiftLeft","action":"up"},)"
                              R"({"key":"c","action":"down"},{"waitMs":0},{"key":"c","action":"up"},)"
                              R"({"key":"d","modifiers":["shift"]},{"key":"e"}]})"});
  ASSERT_EQ(ok.status, 200) << ok.body.dump();
  EXPECT_EQ(field(), "ABcDe");

  // A valid first entry shows that a bad later one stops the whole list.
  const char* bad_entries[] = {
      R"({"key":"q","action":"press"})",        R"({"key":"q","action":1})",
      R"({"key":"q","action":"DOWN"})",         R"({"waitMs":5001})",
      R"({"waitMs":-1})",                       R"({"waitMs":1.5})",
      R"({"waitMs":"10"})",                     R"({"waitMs":18446744073709551615})",
      R"({"key":"Bogus","action":"down"})",     R"({"key":"Bogus"})",
      R"({"key":"q","modifiers":["hyper"]})",   R"({"key":"q","waitMs":10})",
      R"({"key":"q","action":"down","modifiers":["shift"]})", R"(7)",
  };
  for (const char* bad : bad_entries) {
    auto body = std::string(R"({"keys":[{"key":"x"},)") + bad + "]}";
    auto r = handle_post_keys({"POST", "/keys", "", body});
    EXPECT_EQ(r.status, 400) << bad;
    EXPECT_FALSE(r.body.dump().empty());
    EXPECT_EQ(field(), "ABcDe") << bad;
  }
  // Nothing was left held by a refused list.
  ASSERT_EQ(handle_post_keys({"POST", "/keys", "", R"({"keys":[{"key":"f"}]})"}).status, 200);
  EXPECT_EQ(field(), "ABcDef");
}

// The host's own times of a key's posting and of the field's last text
// change, on the monotonic clock a driving process shares: a key that leaves
// the text as it was (an arrow at the end, a release) keeps the change time.
TEST(HostRoutes, KeysAnswerWhenPostedAndTheFieldWhenItsTextLastChanged) {
  apps_reset();
  keyboard_layout_select(kLayoutUS);
  auto clock = std::make_shared<core::ManualClock>();
  core::set_clock(clock);
  auto ns = [&] { return std::chrono::duration_cast<std::chrono::nanoseconds>(clock->now().time_since_epoch()).count(); };
  auto changed_at = [] {
    nlohmann::json state;
    contribute_focused(state);
    return state["focused"]["textChangedAt"];
  };
  ASSERT_EQ(handle_post_apps({"POST", "/apps", "", R"({"bundleId":"com.example.c","name":"C","text":"ab"})"}).status, 200);
  EXPECT_TRUE(changed_at().is_null());  // the launch's text is no change

  struct Step {
    const char* body;
    bool changes;
  };
  const Step steps[] = {
      {R"({"text":"c"})", true},
      {R"({"keys":[{"key":"Right"}]})", false},
      {R"({"keys":[{"key":"Backspace"}]})", true},
      {R"({"keys":[{"key":"x","action":"up"}]})", false},
      {R"({"keys":[{"key":"a","modifiers":["cmd"]},{"key":"Left"}]})", false},
  };
  int64_t last_change = 0;
  for (const auto& step : steps) {
    clock->advance(std::chrono::milliseconds(7));
    const int64_t before = ns();
    auto r = handle_post_keys({"POST", "/keys", "", step.body});
    ASSERT_EQ(r.status, 200) << step.body;
    EXPECT_EQ(r.body["postedAt"], before) << step.body;
    if (step.changes) last_change = before;
    EXPECT_EQ(changed_at(), last_change) << step.body;
  }
  EXPECT_EQ(apps_frontmost()->text, "ab");
  core::set_clock(nullptr);
  apps_reset();
}

TEST(HostRoutes, AppsKeysDisplaysAndState) {
  apps_reset();
  keyboard_layout_select(kLayoutUS);
  auto r = handle_post_apps({"POST", "/apps", "", R"({"bundleId":"com.example.t","name":"T","text":"x"})"});
  ASSERT_EQ(r.status, 200);
  EXPECT_TRUE(r.body["pid"].is_number());
  EXPECT_EQ(handle_post_apps({"POST", "/apps", "", R"({"name":"T"})"}).status, 400);

  EXPECT_EQ(handle_post_keys({"POST", "/keys", "", R"({"text":"yz"})"}).status, 200);
  EXPECT_EQ(handle_post_keys({"POST", "/keys", "", R"({"keys":[{"key":"Left"},{"key":"Backspace"}]})"}).status, 200);
  EXPECT_EQ(handle_post_keys({"POST", "/keys", "", R"({"keys":[{"key":"Bogus"}]})"}).status, 400);
  EXPECT_EQ(handle_post_keys({"POST", "/keys", "", R"({})"}).status, 400);

  nlohmann::json state;
  contribute_focused(state);
  contribute_apps(state);
  EXPECT_EQ(state["focused"]["bundleId"], "com.example.t");
  EXPECT_EQ(state["focused"]["text"], "xz");
  EXPECT_EQ(state["focused"]["selection"], nlohmann::json::array({1, 1}));
  EXPECT_EQ(state["apps"].size(), 1u);

  EXPECT_EQ(handle_post_displays({"POST", "/displays", "",
                                  R"({"displays":[{"frame":{"x":0,"y":0,"width":1440,"height":900},"scale":2,"builtIn":true},
                                                  {"id":7,"frame":[1440,0,1920,1080],"scale":1}]})"}).status,
            200);
  contribute_displays(state);
  ASSERT_EQ(state["displays"].size(), 2u);
  EXPECT_EQ(state["displays"][1]["id"], 7);
  EXPECT_EQ(state["displays"][0]["scale"], 2.0);
  EXPECT_EQ(handle_post_displays({"POST", "/displays", "", R"({"displays":[{"frame":[0,0],"scale":1}]})"}).status, 400);
  // Screen capture shows a display's image, or a blank screen of its pixel size.
  auto png = png_encode(RgbImage::filled(4, 3, 10, 20, 30));
  ASSERT_TRUE(png.ok());
  nlohmann::json body = {{"displays",
                          {{{"id", 5}, {"frame", {0, 0, 4, 3}}, {"scale", 1}, {"image", clipboard::base64_encode(*png)}},
                           {{"id", 6}, {"frame", {4, 0, 100, 50}}, {"scale", 2}}}}};
  ASSERT_EQ(handle_post_displays({"POST", "/displays", "", body.dump()}).status, 200);
  auto shown = screen_images().display_image(5);
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->width, 4);
  EXPECT_EQ(shown->pixels, RgbImage::filled(4, 3, 10, 20, 30).pixels);
  ASSERT_TRUE(screen_images().display_image(6).has_value());
  EXPECT_EQ(screen_images().display_image(6)->width, 200);
  EXPECT_FALSE(screen_images().display_image(1).has_value());  // the old display is gone
  body["displays"][0]["image"] = "not base64!";
  EXPECT_EQ(handle_post_displays({"POST", "/displays", "", body.dump()}).status, 400);
  screen_images().reset();
  EXPECT_EQ(handle_post_displays({"POST", "/displays", "", R"({"displays":[]})"}).status, 400);
  displays_reset();
  apps_reset();
  contribute_focused(state);
  EXPECT_TRUE(state["focused"].is_null());
}

}  // namespace

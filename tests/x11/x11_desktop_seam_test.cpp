// The X11 desktop behind the host's calls, as the platform layer makes them:
// a tap on a run loop that swallows a trigger's Space, posting, layouts and
// key translation, Caps Lock.
#include "platform/x11/x11_desktop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "platform/host/caps_lock.h"
#include "platform/host/desktop.h"
#include "platform/host/event_post.h"
#include "platform/host/event_tap.h"
#include "platform/host/keyboard_layout.h"
#include "platform/host/run_loop.h"
#include "platform/x11/key_engine.h"
#include "support/x11_desktop/x11_desktop.h"
#include "x11/person_keyboard.h"

namespace quillon::testing {
namespace {

using namespace std::chrono_literals;
namespace h = platform::host;

constexpr uint16_t kKeyX = 7, kKeyQ = 12, kKeySpace = 49, kKeyH = 4, kKeyI = 34;
constexpr int64_t kMarker = 0x51554c;

// A thread that runs its run loop until stopped, as the tap's thread does.
class RunLoopThread {
 public:
  RunLoopThread() {
    std::promise<h::RunLoopRef> p;
    auto f = p.get_future();
    thread_ = std::thread([this, &p] {
      p.set_value(h::run_loop_current());
      while (!stop_) h::run_loop_run_in_mode(0.05, false);
    });
    loop_ = f.get();
  }
  ~RunLoopThread() {
    stop_ = true;
    thread_.join();
  }
  const h::RunLoopRef& loop() const { return loop_; }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
  h::RunLoopRef loop_;
};

struct Seen {
  uint32_t type;
  int64_t keycode;
  uint64_t flags;
  int64_t marker;
};

TEST(X11DesktopSeam, TheHostsCallsRunOnTheX11Desktop) {
  auto desktop = X11TestDesktop::start();
  ASSERT_TRUE(desktop.ok()) << desktop.error();
  auto oracle = (*desktop)->open_oracle();
  ASSERT_TRUE(oracle.ok()) << oracle.error();
  auto person = PersonKeyboard::open((*desktop)->display());
  ASSERT_TRUE(person.ok()) << person.error();
  auto x11 = platform::x11::make_x11_desktop((*desktop)->display());
  ASSERT_TRUE(x11.ok()) << x11.error();
  h::ScopedDesktop scoped(x11.value());
  EXPECT_EQ(h::desktop().name(), "x11");

  RunLoopThread tap_thread;
  std::mutex mu;
  std::vector<Seen> seen;
  std::vector<int64_t> typed;
  auto tap = h::event_tap_create(
      h::TapLocation::HID, h::TapPlacement::HeadInsert, h::TapOptions::Default,
      (1ull << h::kEventKeyDown) | (1ull << h::kEventKeyUp) | (1ull << h::kEventFlagsChanged),
      [&](h::TapProxy, uint32_t type, h::EventRef e, void*) -> h::EventRef {
        std::lock_guard lk(mu);
        int64_t code = e->integer_field(h::kFieldKeyboardKeycode);
        seen.push_back({type, code, e->flags(), e->integer_field(h::kFieldSourceUserData)});
        if (type != h::kEventKeyDown || e->integer_field(h::kFieldSourceUserData) == kMarker) return e;
        if (code != kKeySpace) {
          typed.push_back(code);
          return e;
        }
        bool trigger = typed.size() >= 2 && typed[typed.size() - 2] == kKeyX && typed.back() == kKeyQ;
        typed.clear();
        return trigger ? nullptr : e;
      },
      nullptr);
  ASSERT_TRUE(tap);
  h::event_tap_add_to_run_loop(tap, tap_thread.loop());
  h::event_taps_set_swallowable_keys({false, {kKeySpace}});
  auto* engine = platform::x11::x11_key_engine(h::desktop());
  ASSERT_NE(engine, nullptr);
  ASSERT_TRUE(engine->wait_grabs_applied(10s));

  // The tap swallows the trigger's Space and passes the other.
  (*person)->play((*person)->typing("ab xq c", 20));
  ASSERT_TRUE((*oracle)->wait_for_text("ab xqc", 20s)) << (*oracle)->text();

  // A posted key arrives, and the tap sees it with the poster's marker.
  auto source = h::event_source_create(h::EventSourceState::Private);
  ASSERT_TRUE(source);
  for (uint16_t code : {kKeyH, kKeyI}) {
    for (bool down : {true, false}) {
      auto e = std::make_shared<h::Event>();
      e->set_type(down ? h::kEventKeyDown : h::kEventKeyUp);
      e->set_integer_field(h::kFieldKeyboardKeycode, code);
      e->set_integer_field(h::kFieldSourceUserData, kMarker);
      h::event_post(h::TapLocation::HID, e);
    }
  }
  EXPECT_TRUE(h::event_wait_processed(h::event_post_last_ticket(), 5s));
  ASSERT_TRUE((*oracle)->wait_for_text("ab xqchi", 20s)) << (*oracle)->text();
  auto wait_seen = [&](auto pred) {
    auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end) {
      {
        std::lock_guard lk(mu);
        for (const auto& s : seen)
          if (pred(s)) return true;
      }
      std::this_thread::sleep_for(5ms);
    }
    return false;
  };
  EXPECT_TRUE(wait_seen([](const Seen& s) { return s.keycode == kKeyI && s.marker == kMarker; }));
  {
    std::lock_guard lk(mu);
    for (const auto& s : seen) {
      if (s.keycode == kKeyX || s.keycode == kKeyQ) {
        EXPECT_EQ(s.marker, 0) << "the person's key carries no marker";
      }
    }
  }

  // The layout and its translation.
  auto src = h::copy_current_keyboard_layout_input_source();
  ASSERT_TRUE(src);
  EXPECT_EQ(src->id, h::kLayoutUS);
  char16_t out[4];
  size_t len = 0;
  uint32_t dead = 0;
  ASSERT_EQ(h::uc_key_translate(*src->layout_data, 0, h::kUCKeyActionDown, h::kUCModifierShift, h::kKbdTypeANSI, 0,
                                &dead, 4, &len, out),
            0);
  EXPECT_EQ(std::u16string(out, len), u"A");
  // A dead key through the same call, on a German layout: ^ then e is ê.
  ASSERT_TRUE((*desktop)->run_tool({"setxkbmap", "-layout", "de"}).ok());
  auto end = std::chrono::steady_clock::now() + 10s;
  while ((!src || src->id != h::kLayoutGerman) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(10ms);
    src = h::copy_current_keyboard_layout_input_source();
  }
  ASSERT_TRUE(src && src->id == h::kLayoutGerman);
  ASSERT_EQ(h::uc_key_translate(*src->layout_data, 50, h::kUCKeyActionDown, 0, h::kKbdTypeANSI, 0, &dead, 4, &len, out),
            0);
  EXPECT_EQ(len, 0u);
  EXPECT_NE(dead, 0u);
  ASSERT_EQ(h::uc_key_translate(*src->layout_data, 14, h::kUCKeyActionDown, 0, h::kKbdTypeANSI, 0, &dead, 4, &len, out),
            0);
  EXPECT_EQ(std::u16string(out, len), u"\u00ea");
  EXPECT_EQ(dead, 0u);

  // Caps Lock set through the HID calls reads back and reaches the tap as
  // the flags-changed event of key 57.
  uint32_t conn = 0;
  ASSERT_EQ(h::io_service_open(h::io_service_get_matching_service("IOHIDSystem"), h::kIOHIDParamConnectType, &conn),
            h::kIOReturnSuccess);
  ASSERT_EQ(h::iohid_set_modifier_lock_state(conn, h::kIOHIDCapsLockState, true), h::kIOReturnSuccess);
  bool on = false;
  ASSERT_EQ(h::iohid_get_modifier_lock_state(conn, h::kIOHIDCapsLockState, &on), h::kIOReturnSuccess);
  EXPECT_TRUE(on);
  EXPECT_TRUE(wait_seen([](const Seen& s) {
    return s.type == h::kEventFlagsChanged && s.keycode == 57 && (s.flags & h::kFlagCapsLock);
  }));
  h::event_tap_invalidate(tap);
}

}  // namespace
}  // namespace quillon::testing

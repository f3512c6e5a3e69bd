// The built program on the X11 desktop: it chooses that desktop, installs
// its taps there, claims the keys its router may swallow, and the person's
// typing reaches the application through it, also after it was killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>

#include <thread>

#include "support/program.h"
#include "support/temp_dir.h"
#include "support/x11_desktop/x11_desktop.h"
#include "x11/person_keyboard.h"

namespace quillon::testing {
namespace {

using namespace std::chrono_literals;

template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = 20s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Whether another client holds the passive grab of `keycode` (no
// modifiers) on the root window: a grab of our own is then refused.
bool grab_held_elsewhere(const std::string& display, uint32_t keycode) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  std::free(xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
  uint32_t mask = XCB_INPUT_XI_EVENT_MASK_KEY_PRESS;
  uint32_t mods = 0;
  auto* r = xcb_input_xi_passive_grab_device_reply(
      c,
      // Device 3: a fresh server's master keyboard.
      xcb_input_xi_passive_grab_device(c, XCB_CURRENT_TIME, root, XCB_NONE, keycode, 3, 1, 1,
                                       XCB_INPUT_GRAB_TYPE_KEYCODE, XCB_INPUT_GRAB_MODE_22_ASYNC,
                                       XCB_INPUT_GRAB_MODE_22_ASYNC, 0, &mask, &mods),
      nullptr);
  bool held = r && xcb_input_xi_passive_grab_device_modifiers_length(r) > 0;
  std::free(r);
  xcb_disconnect(c);  // our grab, if it was taken, goes with the connection
  return held;
}

TEST(X11Program, RunsOnTheX11DesktopAndTheKeysTypedReachTheApplication) {
  auto desktop = X11TestDesktop::start();
  ASSERT_TRUE(desktop.ok()) << desktop.error();
  auto oracle = (*desktop)->open_oracle();
  ASSERT_TRUE(oracle.ok()) << oracle.error();
  auto person = PersonKeyboard::open((*desktop)->display());
  ASSERT_TRUE(person.ok()) << person.error();

  TempDir root;
  auto env = (*desktop)->env();
  env["QUILLON_DESKTOP"] = "x11";
  Program p(root.path(), env);
  ASSERT_TRUE(p.wait_ready()) << p.stderr_text();
  EXPECT_NE(p.stdout_text().find("[Host] running on the x11 desktop"), std::string::npos) << p.stdout_text();
  ASSERT_TRUE(eventually([&] { return p.session_log_text().find("taps installed") != std::string::npos; }))
      << p.session_log_text();
  // The model's keyboard is not this desktop's.
  EXPECT_EQ(p.control_status("/keys", {{"text", "x"}}), 501);

  // The program claims the word boundaries on the server, and its router
  // passes a Space that ends no trigger.
  uint32_t space = (*person)->keycode(' ');
  EXPECT_TRUE(eventually([&] { return grab_held_elsewhere((*desktop)->display(), space); }));
  (*person)->play((*person)->typing("hello world", 20));
  ASSERT_TRUE((*oracle)->wait_for_text("hello world", 20s)) << (*oracle)->text();

  kill(p.pid(), SIGKILL);
  ASSERT_TRUE(p.wait_exit().has_value());
  EXPECT_FALSE(grab_held_elsewhere((*desktop)->display(), space));
  (*person)->play((*person)->typing(" ok", 20));
  EXPECT_TRUE((*oracle)->wait_for_text("hello world ok", 20s)) << (*oracle)->text();
}

}  // namespace
}  // namespace quillon::testing

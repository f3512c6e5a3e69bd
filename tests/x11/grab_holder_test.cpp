// A program that dies while it holds a key frozen leaves the keyboard free.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <cstdlib>

#include "support/x11_desktop/x11_desktop.h"
#include "x11/person_keyboard.h"

namespace quillon::testing {
namespace {

using namespace std::chrono_literals;

bool has_line(const std::filesystem::path& log, const std::string& line) {
  return LogTail(log).wait_for([&](const std::string& l) { return l == line; }, 20s);
}

// Whether another client can take the whole keyboard now.
bool keyboard_free(const std::string& display) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  auto* r = xcb_grab_keyboard_reply(
      c, xcb_grab_keyboard(c, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
  bool ok = r && r->status == XCB_GRAB_STATUS_SUCCESS;
  std::free(r);
  xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
  xcb_disconnect(c);
  return ok;
}

TEST(X11GrabHolder, KillingTheProgramWhileAKeyIsFrozenFreesTheKeyboard) {
  auto desktop = X11TestDesktop::start();
  ASSERT_TRUE(desktop.ok()) << desktop.error();
  auto oracle = (*desktop)->open_oracle();
  ASSERT_TRUE(oracle.ok()) << oracle.error();
  auto person = PersonKeyboard::open((*desktop)->display());
  ASSERT_TRUE(person.ok()) << person.error();

  auto out = (*desktop)->folder() / "holder.out";
  auto holder = (*desktop)->launch({QUILLON_X11_GRAB_HOLDER}, out);
  ASSERT_TRUE(holder.ok()) << holder.error();
  ASSERT_TRUE(has_line(out, "ready"));

  (*person)->play((*person)->typing("ab ", 20));
  ASSERT_TRUE(has_line(out, "frozen"));
  // Frozen: the keyboard is held, and what is typed now waits.
  EXPECT_FALSE(keyboard_free((*desktop)->display()));
  (*person)->play((*person)->typing("cd", 20));
  ASSERT_TRUE((*oracle)->wait_for_text("ab", 10s)) << (*oracle)->text();

  holder->signal_group(SIGKILL);
  auto st = holder->wait_exit(10s);
  ASSERT_TRUE(st.has_value());
  EXPECT_TRUE(WIFSIGNALED(*st));

  // The keys typed meanwhile and after arrive; the frozen Space died with
  // its grab.
  (*person)->play((*person)->typing("ef", 20));
  EXPECT_TRUE((*oracle)->wait_for_text("abcdef", 20s)) << (*oracle)->text();
  EXPECT_TRUE(keyboard_free((*desktop)->display()));
}

}  // namespace
}  // namespace quillon::testing

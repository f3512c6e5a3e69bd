// The test desktop itself: a server with the extensions the keyboard needs,
// a window manager, and an oracle window that receives what is typed.
#include "support/x11_desktop/x11_desktop.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>

#include "x11/person_keyboard.h"

namespace quillon::testing {
namespace {

using namespace std::chrono_literals;

TEST(X11TestDesktop, OracleLogsWhatThePersonTypesAndNothingOutlivesTheDesktop) {
  pid_t server = -1;
  {
    auto desktop = X11TestDesktop::start();
    ASSERT_TRUE(desktop.ok()) << desktop.error();
    server = (*desktop)->server_pid();
    ASSERT_GT(server, 0);
    auto oracle = (*desktop)->open_oracle();
    ASSERT_TRUE(oracle.ok()) << oracle.error();
    auto person = PersonKeyboard::open((*desktop)->display());
    ASSERT_TRUE(person.ok()) << person.error();
    (*person)->play((*person)->typing("hello world", 10));
    EXPECT_TRUE((*oracle)->wait_for_text("hello world", 10s)) << (*oracle)->text();
    auto changes = (*oracle)->changes();
    ASSERT_EQ(changes.size(), 11u);
    for (size_t i = 1; i < changes.size(); ++i) EXPECT_LE(changes[i - 1].monotonic_ns, changes[i].monotonic_ns);
    EXPECT_EQ(changes.front().text, "h");
  }
  // The server was ended and reaped with the desktop.
  EXPECT_EQ(kill(server, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST(X11TestDesktop, AServerWithoutAnExtensionFailsTheStart) {
  for (const char* missing : {"XTEST", "RANDR"}) {
    auto desktop = X11TestDesktop::start({"-extension", missing});
    ASSERT_FALSE(desktop.ok()) << missing;
    EXPECT_NE(desktop.error().find(missing), std::string::npos) << desktop.error();
  }
}

}  // namespace
}  // namespace quillon::testing

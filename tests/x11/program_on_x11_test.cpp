// The built program on the X11 desktop: it chooses that desktop, installs
// its taps there, and the person's typing reaches the application through it.
#include <gtest/gtest.h>
#include <signal.h>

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

  (*person)->play((*person)->typing("hello world", 20));
  ASSERT_TRUE((*oracle)->wait_for_text("hello world", 20s)) << (*oracle)->text();

  kill(p.pid(), SIGKILL);
  ASSERT_TRUE(p.wait_exit().has_value());
  (*person)->play((*person)->typing(" ok", 20));
  EXPECT_TRUE((*oracle)->wait_for_text("hello world ok", 20s)) << (*oracle)->text();
}

}  // namespace
}  // namespace quillon::testing

// The SSH access against stand-ins for `ssh` and `ssh-keygen` on the search
// path: what is run, with which arguments, and what each outcome answers.
// The end-to-end suite runs the real programs against a test sshd.
#include "monitor/ssh.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "auth/device_fingerprint.h"
#include "core/clock.h"
#include "monitor/remote_monitor_config.h"
#include "monitor/remote_tools.h"
#include "platform/host/terminal.h"
#include "support/console_capture.h"
#include "support/instant_clock.h"
#include "support/temp_dir.h"
#include "support/data_root.h"

namespace quillon::monitor {
namespace {

namespace fs = std::filesystem;
using quillon::testing::TempDir;
using quillon::testing::read_file;
using quillon::testing::write_file;

// Each call appends its arguments, one a line, then "--end--"; the mode file
// decides what it does.
constexpr char kFakeSsh[] = R"sh(#!/bin/sh
for a in "$@"; do printf '%s\n' "$a"; done >> "$FAKE_LOG"
echo --end-- >> "$FAKE_LOG"
case "$(cat "$FAKE_MODE" 2>/dev/null)" in
  ok) printf 'out \377 \n'; exit 0 ;;
  stderr) printf 'Permission denied (publickey).\r\n' >&2; exit 255 ;;
  silent) exit 1 ;;
  signal) kill -9 $$ ;;
  empty) exit 0 ;;
  long) i=0; while [ $i -lt 299 ]; do printf a; i=$((i+1)); done; printf '\303\251tail'; exit 0 ;;
esac
exit 0
)sh";

constexpr char kFakeKeygen[] = R"sh(#!/bin/sh
echo keygen "$@" >> "$FAKE_LOG"
echo boom >&2
exit 3
)sh";

void write_program(const fs::path& p, const char* text) {
  write_file(p, text);
  ::chmod(p.c_str(), 0755);
}

class SshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"HOME", "PATH", "DISPLAY", "FAKE_LOG", "FAKE_MODE"}) {
      const char* v = std::getenv(name);
      saved_.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
    }
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "home");
    fs::create_directories(dir_ / "root" / "quillex");
    write_program(dir_ / "bin" / "ssh", kFakeSsh);
    write_program(dir_ / "bin" / "ssh-keygen", kFakeKeygen);
    data_root_.emplace(dir_ / "root");
    ::setenv("HOME", (dir_ / "home").c_str(), 1);
    ::setenv("PATH", ((dir_ / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
    ::setenv("FAKE_LOG", (dir_ / "log").c_str(), 1);
    ::setenv("FAKE_MODE", (dir_ / "mode").c_str(), 1);
    ::unsetenv("DISPLAY");
    remote_monitor_config_reset_for_testing();
    platform::host::reset_terminals();
    core::set_clock(std::make_shared<quillon::testing::InstantClock>(core::WallTime{}));
  }
  void TearDown() override {
    core::set_clock(nullptr);
    data_root_.reset();
    for (auto& [name, v] : saved_) {
      if (v) ::setenv(name.c_str(), v->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    remote_monitor_config_reset_for_testing();
    platform::host::reset_terminals();
  }

  void designate(const std::string& digest) {
    write_file(dir_ / "root" / "quillex" / "remote_monitor.json", R"({"designatedDevice": ")" + digest + "\"}");
    remote_monitor_config_reset_for_testing();
  }
  void designate_this_machine() { designate(auth::device_fingerprint_compute()); }
  void mode(const std::string& m) { write_file(dir_ / "mode", m); }
  // The arguments of each call so far.
  std::vector<std::vector<std::string>> calls() {
    std::vector<std::vector<std::string>> out(1);
    if (!fs::exists(dir_ / "log")) return {};
    std::string text = read_file(dir_ / "log");
    size_t pos = 0;
    while (pos < text.size()) {
      size_t nl = text.find('\n', pos);
      std::string line = text.substr(pos, nl - pos);
      pos = nl + 1;
      if (line == "--end--") out.emplace_back();
      else out.back().push_back(line);
    }
    out.pop_back();
    return out;
  }

  TempDir dir_;
  std::optional<quillon::testing::TestDataRoot> data_root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(SshTest, OffTheDesignatedComputerEveryCommandIsRefused) {
  for (const char* config : {"", R"({"designatedDevice": "0000000000000000000000000000000000000000000000000000000000000000"})"}) {
    if (*config) write_file(dir_ / "root" / "quillex" / "remote_monitor.json", config);
    remote_monitor_config_reset_for_testing();
    EXPECT_FALSE(monitor_is_ssh_machine());
    EXPECT_EQ(monitor_ssh_check_key().error(), kSshNotAvailable);
    EXPECT_EQ(monitor_test_ssh("mac", 22, "bob").error(), kSshNotAvailable);
    EXPECT_EQ(monitor_ssh_setup_keys("mac", 22, "bob").error(), kSshNotAvailable);
    EXPECT_EQ(monitor_install_remote_tools("mac", 22, "bob").error(), kSshNotAvailable);
    EXPECT_EQ(monitor_enumerate_remote("mac", 22, "bob").error(), kSshNotAvailable);
  }
  EXPECT_TRUE(calls().empty());
  EXPECT_FALSE(fs::exists(dir_ / "home" / ".ssh"));
}

TEST_F(SshTest, AnUnreadableConfigIsSetAsideAndDesignatesNothing) {
  write_file(dir_ / "root" / "quillex" / "remote_monitor.json", R"({"designatedDevice": "ABC"})");
  remote_monitor_config_reset_for_testing();
  EXPECT_FALSE(monitor_is_ssh_machine());
  EXPECT_FALSE(fs::exists(dir_ / "root" / "quillex" / "remote_monitor.json"));
  bool aside = false;
  for (const auto& e : fs::directory_iterator(dir_ / "root" / "quillex"))
    aside |= e.path().filename().string().starts_with("remote_monitor.json.invalid-");
  EXPECT_TRUE(aside);
}

TEST_F(SshTest, TheDesignatedComputerIsAllowed) {
  designate_this_machine();
  EXPECT_TRUE(monitor_is_ssh_machine());
  EXPECT_EQ(monitor_ssh_check_key().value(), false);
}

TEST_F(SshTest, RunnerArgumentsAndOutcomes) {
  designate_this_machine();
  struct Case {
    const char* mode;
    bool ok;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"ok", true, "out \xEF\xBF\xBD \n"},  // not trimmed; invalid UTF-8 replaced
      {"stderr", false, "Permission denied (publickey).\r\n"},
      {"silent", false, "SSH command failed with exit code: Some(1)"},
      {"signal", false, "SSH command failed with exit code: None"},
  };
  for (const auto& c : cases) {
    mode(c.mode);
    auto r = monitor_ssh_run("mac.local", 22, "bob", "echo ok");
    ASSERT_EQ(r.ok(), c.ok) << c.mode;
    EXPECT_EQ(r.ok() ? *r : r.error(), c.text) << c.mode;
  }
  const std::vector<std::string> want = {"-o", "BatchMode=yes", "-o", "ConnectTimeout=5", "-o",
                                         "StrictHostKeyChecking=accept-new", "-p", "22", "--", "bob@mac.local",
                                         "echo ok"};
  ASSERT_EQ(calls().size(), cases.size());
  EXPECT_EQ(calls()[0], want);

  mode("silent");
  EXPECT_EQ(monitor_test_ssh("mac.local", 22, "bob").error(), "SSH command failed with exit code: Some(1)");
  mode("empty");
  EXPECT_EQ(monitor_test_ssh("mac.local", 2222, "bob").value(), kConnectionSuccessful);
  EXPECT_EQ(calls().back()[7], "2222");
}

TEST_F(SshTest, RefusedTargetsRunNothing) {
  designate_this_machine();
  mode("ok");
  const std::vector<std::pair<std::string, std::string>> targets = {
      {"-oProxyCommand=touch /tmp/pwned", "bob"}, {"mac local", "bob"}, {"mac\tlocal", "bob"}, {"", "bob"},
      {"mac", "bob@evil"},  {"mac", "-lroot"},  {"mac", "bo\nb"},     {"mac\x7f", "bob"}, {"mac", ""},
  };
  for (const auto& [host, user] : targets) {
    for (const auto& r : {monitor_test_ssh(host, 22, user), monitor_ssh_setup_keys(host, 22, user),
                          monitor_install_remote_tools(host, 22, user), monitor_ssh_run(host, 22, user, "true")}) {
      ASSERT_FALSE(r.ok()) << host << " " << user;
      EXPECT_TRUE(r.error().starts_with(kInvalidSshTarget)) << r.error();
    }
    auto listed = monitor_enumerate_remote(host, 22, user);
    ASSERT_FALSE(listed.ok());
    EXPECT_TRUE(listed.error().starts_with(kInvalidSshTarget)) << listed.error();
  }
  EXPECT_TRUE(calls().empty());
  EXPECT_FALSE(fs::exists(dir_ / "home" / ".ssh"));
}

TEST_F(SshTest, SshThatCannotStart) {
  designate_this_machine();
  fs::create_directories(dir_ / "empty");
  ::setenv("PATH", (dir_ / "empty").c_str(), 1);
  auto r = monitor_test_ssh("mac", 22, "bob");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Failed to execute ssh: No such file or directory");
}

TEST_F(SshTest, KeySetup) {
  designate_this_machine();
  mode("empty");
  // Missing key files: ssh-keygen runs for the private key path and its failure ends the command.
  auto failed = monitor_ssh_setup_keys("mac", 22, "bob");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "ssh-keygen failed: boom\n");
  EXPECT_TRUE(fs::is_directory(dir_ / "home" / ".ssh"));
  EXPECT_NE(read_file(dir_ / "log").find("keygen -t ed25519 -f " + (dir_ / "home" / ".ssh" / "id_ed25519").string() +
                                        " -N  -q"),
            std::string::npos);

  // Both files present: no ssh-keygen; the key travels single-quoted.
  fs::remove(dir_ / "log");
  write_file(dir_ / "home" / ".ssh" / "id_ed25519", "private");
  write_file(dir_ / "home" / ".ssh" / "id_ed25519.pub", "  ssh-ed25519 AAAA o'brien@mac \n");
  EXPECT_EQ(monitor_ssh_check_key().value(), true);
  auto done = monitor_ssh_setup_keys("mac", 2200, "bob");
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(*done, kConnectionSuccessful);
  EXPECT_EQ(read_file(dir_ / "log").find("keygen"), std::string::npos);

  auto sessions = platform::host::terminal_records();
  ASSERT_EQ(sessions.size(), 1u);
  const std::string remote =
      "mkdir -p ~/.ssh && chmod 700 ~/.ssh && echo 'ssh-ed25519 AAAA o'\\''brien@mac' >> ~/.ssh/authorized_keys && "
      "chmod 600 ~/.ssh/authorized_keys && echo Key installed successfully!";
  EXPECT_EQ(sessions[0].argv, (std::vector<std::string>{"ssh", "-o", "BatchMode=no", "-o",
                                                        "StrictHostKeyChecking=accept-new", "-p", "2200", "--",
                                                        "bob@mac", remote}));
  EXPECT_EQ(sessions[0].transcript,
            "\n=== SSH Key Setup ===\n\nYou will be asked for the password of bob@mac\nThis is a one-time setup.\n\n"
            "\nDone! This window will close in 3 seconds.\n");
  // The session's ssh, then the connection test.
  auto c = calls();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].back(), remote);
  EXPECT_EQ(c[1].back(), "echo ok");
}

TEST_F(SshTest, AnEmptyListingWarnsWithAShortenedSample) {
  designate_this_machine();
  mode("long");
  quillon::testing::ConsoleCapture console;
  auto r = monitor_enumerate_remote("mac", 22, "bob");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r->empty());
  EXPECT_EQ(console.err(), "[MonitorSSH] Warning: parsed 0 monitors from displayplacer output (305 chars): " +
                               std::string(299, 'a') + "\n");
  // Listing never installs: the remote command only lists.
  EXPECT_EQ(calls().back().back(), "export PATH=\"/opt/homebrew/bin:/usr/local/bin:$PATH\" && displayplacer list");
}

}  // namespace
}  // namespace quillon::monitor

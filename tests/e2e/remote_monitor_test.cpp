// The remote monitor end to end: the built program reaches a test sshd on
// loopback with the system's own ssh and ssh-keygen. The sshd runs with its
// own config, host key and authorized-keys file in a temporary folder and
// runs each command with HOME set to a temporary remote home; the program
// runs with a temporary HOME, which ssh also sees as the account's home (a
// passwd stand-in through nss_wrapper), so no test touches a real home. The
// typed password of the key setup is stood in for by an ssh-agent handed to
// the terminal session through POST /terminal.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "signed_in.h"
#include "support/http_client.h"

extern char** environ;

namespace quillon::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr char kNotAvailable[] = "SSH not available on this machine";
constexpr char kNssWrapper[] = "/usr/lib/x86_64-linux-gnu/libnss_wrapper.so";

// Starts a program (its standard error to `err_path` when given).
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env = {},
            const fs::path& err_path = {}) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  for (const auto& e : extra_env) env.push_back(e);
  std::vector<char*> a, v;
  std::vector<std::string> args = argv;
  for (auto& s : args) a.push_back(s.data());
  a.push_back(nullptr);
  for (auto& s : env) v.push_back(s.data());
  v.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (!err_path.empty()) posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, a[0], &fa, nullptr, a.data(), v.data());
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

int run(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env = {}) {
  pid_t pid = spawn(argv, extra_env);
  if (pid < 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void stop(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  pid = -1;
}

void make_program(const fs::path& p, const std::string& text) {
  write_file(p, text);
  ::chmod(p.c_str(), 0755);
}

// A displayplacer that lists two screens, put on the remote PATH by the fake brew.
constexpr char kDisplayplacer[] = R"sh(#!/bin/sh
[ "$1" = list ] || exit 2
cat <<'OUT'
Persistent screen id: 37D8832A-2D66-02CA-B9F7-8F30A301B230
Contextual screen id: 1
Serial screen id: s4251086178
Type: MacBook built in screen
Resolution: 1512x982
Origin: (0,0) - main display
Enabled: true

Persistent screen id: 0A1B2C3D-0000-1111-2222-333344445555
Serial screen id: s1
Type: 27 inch external screen
Resolution: 2560x1440 hz:60
Origin: (1512,-200)
Enabled: false
OUT
)sh";

class RemoteMonitor : public SignedInProgram {
 protected:
  void SetUp() override {
    passwd* pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    user_ = pw->pw_name;
    local_home_ = root_.path() / "home";
    fs::create_directories(local_home_);
    // The passwd stand-in: this account, with the temporary home.
    write_file(root_.path() / "passwd", user_ + ":x:" + std::to_string(getuid()) + ":" + std::to_string(getgid()) +
                                            "::" + local_home_.string() + ":/bin/sh\n");
    write_file(root_.path() / "group", "g:x:" + std::to_string(getgid()) + ":\n");
    program_env_ = {{"HOME", local_home_.string()},
                    {"DISPLAY", ""},
                    {"SSH_AUTH_SOCK", ""},
                    {"LD_PRELOAD", kNssWrapper},
                    {"NSS_WRAPPER_PASSWD", (root_.path() / "passwd").string()},
                    {"NSS_WRAPPER_GROUP", (root_.path() / "group").string()}};
    SignedInProgram::SetUp();
  }
  void TearDown() override {
    SignedInProgram::TearDown();
    stop(agent_);
    stop(sshd_);
  }

  void start_sshd() {
    auto d = sshd_dir_.path();
    remote_home_ = d / "remote-home";
    remote_bin_ = d / "remote-bin";
    fs::create_directories(remote_home_ / ".ssh");
    fs::create_directories(remote_bin_);
    ASSERT_EQ(run({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (d / "host_key").string()}), 0);
    ASSERT_EQ(run({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (d / "agent_key").string()}), 0);
    // The key the agent holds stands for the remote password.
    write_file(remote_home_ / ".ssh" / "authorized_keys", read_file(d / "agent_key.pub"));
    // A root sshd needs its privilege-separation folder, as a system install makes it.
    if (geteuid() == 0) fs::create_directories("/run/sshd");
    // The port is picked before sshd binds it, so another process may take it
    // first: sshd then ends, and a fresh port is tried.
    for (int attempt = 0; attempt < 5; ++attempt) {
      port_ = free_port();
      write_file(d / "sshd_config",
                 "Port " + std::to_string(port_) + "\nListenAddress 127.0.0.1\nHostKey " + (d / "host_key").string() +
                     "\nPidFile none\nAuthorizedKeysFile " + (remote_home_ / ".ssh" / "authorized_keys").string() +
                     "\nStrictModes no\nUsePAM no\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                     "PermitRootLogin prohibit-password\nPermitUserRC no\nPrintLastLog no\nUseDNS no\n"
                     // The lighter key exchange keeps each connection quick on a busy machine.
                     "KexAlgorithms curve25519-sha256\n"
                     "ForceCommand HOME='" + remote_home_.string() + "'; PATH='" + remote_bin_.string() +
                     "':/usr/bin:/bin; export HOME PATH; cd \"$HOME\" && eval \"$SSH_ORIGINAL_COMMAND\"\n");
      sshd_ = spawn({"/usr/sbin/sshd", "-D", "-e", "-f", (d / "sshd_config").string()}, {}, d / "sshd.log");
      ASSERT_GT(sshd_, 0);
      // sshd says when it listens; a port another process holds ends it.
      bool ended = false;
      if (eventually([&] {
            int status = 0;
            ended = waitpid(sshd_, &status, WNOHANG) == sshd_;
            return ended || read_file(d / "sshd.log").find("Server listening on") != std::string::npos;
          }, std::chrono::seconds(10)) && !ended)
        break;
      if (!ended) stop(sshd_);
      sshd_ = -1;
    }
    ASSERT_GT(sshd_, 0) << read_file(d / "sshd.log");
    agent_sock_ = d / "agent.sock";
    agent_ = spawn({"ssh-agent", "-D", "-a", agent_sock_.string()});
    ASSERT_GT(agent_, 0);
    // The agent's socket exists from its bind, a moment before it listens.
    ASSERT_TRUE(eventually([&] {
      return run({"ssh-add", "-q", (d / "agent_key").string()}, {"SSH_AUTH_SOCK=" + agent_sock_.string()}) == 0;
    }, std::chrono::seconds(10)));
  }

  void designate_this_machine() {
    auto sessions = backend_->store().sessions();
    ASSERT_TRUE(sessions.ok());
    std::string fingerprint;
    for (const auto& s : *sessions)
      if (!s.device_fingerprint.empty()) fingerprint = s.device_fingerprint;
    ASSERT_EQ(fingerprint.size(), 64u);
    write_file(p_->data_dir() / "remote_monitor.json", json{{"designatedDevice", fingerprint}}.dump());
  }

  json target() const { return {{"host", "127.0.0.1"}, {"port", port_}, {"user", user_}}; }
  HttpResult ipc(const std::string& name, const json& body = json::object()) { return call(e_, name, body.dump()); }

  TempDir sshd_dir_;
  fs::path local_home_, remote_home_, remote_bin_, agent_sock_;
  std::string user_;
  uint16_t port_ = 0;
  pid_t sshd_ = -1, agent_ = -1;
};

TEST_F(RemoteMonitor, OffTheDesignatedComputerEverySshCommandIsRefused) {
  EXPECT_EQ(ipc("monitor_is_ssh_machine").body, "false");
  json t = {{"host", "127.0.0.1"}, {"port", 22}, {"user", user_}};
  for (const char* name : {"monitor_test_ssh", "monitor_ssh_setup_keys", "monitor_install_remote_tools",
                           "monitor_enumerate_remote"}) {
    auto r = ipc(name, t);
    EXPECT_EQ(r.status, 400) << name;
    EXPECT_EQ(json::parse(r.body), kNotAvailable) << name;
  }
  EXPECT_EQ(json::parse(ipc("monitor_ssh_check_key").body), kNotAvailable);
  EXPECT_EQ(json::parse(ipc("monitor_test_ssh", {{"host", "h"}, {"port", 70000}, {"user", "u"}}).body),
            "invalid args `port` for command `monitor_test_ssh`: invalid value: integer `70000`, expected u16");
  EXPECT_FALSE(fs::exists(local_home_ / ".ssh"));
}

TEST_F(RemoteMonitor, KeySetupToolsAndListingOnTheDesignatedComputer) {
  start_sshd();
  designate_this_machine();
  EXPECT_EQ(ipc("monitor_is_ssh_machine").body, "true");

  // No key yet: batch mode cannot log in; ssh's own text is passed on.
  auto first = ipc("monitor_test_ssh", target());
  EXPECT_EQ(first.status, 400) << first.body;
  EXPECT_NE(first.body.find("Permission denied"), std::string::npos) << first.body;
  EXPECT_EQ(ipc("monitor_ssh_check_key").body, "false");

  // Key setup: ssh-keygen, then the terminal session logs in through the agent.
  ASSERT_EQ(p_->control("/terminal", {{"env", {{"SSH_AUTH_SOCK", agent_sock_.string()}}}})["ok"], true);
  auto setup = ipc("monitor_ssh_setup_keys", target());
  ASSERT_EQ(setup.status, 200) << setup.body;
  EXPECT_EQ(json::parse(setup.body), "Connection successful");
  EXPECT_EQ(ipc("monitor_ssh_check_key").body, "true");
  std::string pub = read_file(local_home_ / ".ssh" / "id_ed25519.pub");
  EXPECT_NE(read_file(remote_home_ / ".ssh" / "authorized_keys").find(pub.substr(0, pub.find_last_not_of(" \n") + 1)),
            std::string::npos);
  auto terminals = p_->state()["terminals"];
  ASSERT_EQ(terminals.size(), 1u) << terminals.dump();
  std::string transcript = terminals[0]["transcript"];
  for (const char* line : {"=== SSH Key Setup ===", "You will be asked for the password of " , "Key installed successfully!",
                           "Done! This window will close in 3 seconds."})
    EXPECT_NE(transcript.find(line), std::string::npos) << line << "\n" << transcript;
  EXPECT_EQ(terminals[0]["argv"][0], "ssh");

  auto now = ipc("monitor_test_ssh", target());
  EXPECT_EQ(now.status, 200) << now.body;
  EXPECT_EQ(json::parse(now.body), "Connection successful");

  // Without Homebrew the install says so and stops; nothing is fetched.
  auto no_brew = ipc("monitor_install_remote_tools", target());
  EXPECT_EQ(no_brew.status, 400);
  EXPECT_EQ(json::parse(no_brew.body),
            "displayplacer installation could not be verified. You may need to open a new terminal on the Mac and "
            "run: brew install corvandella/corvandella/displayplacer");
  EXPECT_NE(p_->state()["terminals"][1]["transcript"].get<std::string>().find("Homebrew is not installed"),
            std::string::npos);

  // A fake brew that installs the fake displayplacer.
  write_file(sshd_dir_.path() / "displayplacer", kDisplayplacer);
  make_program(remote_bin_ / "brew",
               "#!/bin/sh\n[ \"$1\" = install ] && [ \"$2\" = corvandella/corvandella/displayplacer ] || exit 1\n"
               "cp '" + (sshd_dir_.path() / "displayplacer").string() + "' '" + remote_bin_.string() +
                   "/displayplacer' && chmod 755 '" + remote_bin_.string() + "/displayplacer'\n");
  auto tools = ipc("monitor_install_remote_tools", target());
  ASSERT_EQ(tools.status, 200) << tools.body;
  EXPECT_EQ(json::parse(tools.body), "Tools installed successfully");
  std::string install_log = p_->state()["terminals"][2]["transcript"];
  EXPECT_NE(install_log.find("=== Installing Mac Tools ==="), std::string::npos) << install_log;
  EXPECT_NE(install_log.find("Done! displayplacer installed successfully."), std::string::npos) << install_log;
  for (const auto& e : fs::directory_iterator(remote_home_))
    EXPECT_FALSE(e.path().filename().string().starts_with(".ql_install")) << "left behind: " << e.path();

  auto listed = ipc("monitor_enumerate_remote", target());
  ASSERT_EQ(listed.status, 200) << listed.body;
  EXPECT_EQ(json::parse(listed.body), json::parse(R"j([
    {"id":"37D8832A-2D66-02CA-B9F7-8F30A301B230","serialId":"s4251086178","displayName":"MacBook built in screen",
     "resolution":"1512x982","origin":"(0,0) - main display","enabled":true},
    {"id":"0A1B2C3D-0000-1111-2222-333344445555","serialId":"s1","displayName":"27 inch external screen",
     "resolution":"2560x1440","origin":"(1512,-200)","enabled":false}])j"));

  // An option as host runs nothing.
  fs::path marker = sshd_dir_.path() / "proxy-ran";
  auto injected = ipc("monitor_test_ssh", {{"host", "-oProxyCommand=touch " + marker.string()}, {"port", port_},
                                           {"user", user_}});
  EXPECT_EQ(injected.status, 400);
  EXPECT_TRUE(json::parse(injected.body).get<std::string>().starts_with("Invalid SSH target: ")) << injected.body;
  EXPECT_FALSE(fs::exists(marker));
}

}  // namespace
}  // namespace quillon::testing

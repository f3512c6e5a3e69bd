#include "support/x11_desktop/x11_desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

extern char** environ;

namespace quillon::testing {

namespace {

using namespace std::chrono_literals;

constexpr auto kServerStartLimit = 20s;
constexpr auto kWindowManagerLimit = 20s;
constexpr auto kOracleLimit = 30s;
constexpr auto kStopGrace = 2s;

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Reads from `fd` until a newline or `limit`; the text before the newline.
core::Result<std::string> read_line(int fd, std::chrono::milliseconds limit) {
  std::string got;
  auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return core::err("timed out reading a start-up line");
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) continue;
    char buf[256];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return core::err("the process closed its start-up pipe early");
    got.append(buf, static_cast<size_t>(n));
    auto nl = got.find('\n');
    if (nl != std::string::npos) return got.substr(0, nl);
  }
}

// The window manager announces itself with _NET_SUPPORTING_WM_CHECK on the root.
bool window_manager_running(const std::string& display) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return false;
  }
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const char name[] = "_NET_SUPPORTING_WM_CHECK";
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> atom(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr), &free);
  bool found = false;
  if (atom && atom->atom != XCB_ATOM_NONE) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> prop(
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr),
        &free);
    found = prop && xcb_get_property_value_length(prop.get()) == 4;
  }
  xcb_disconnect(c);
  return found;
}

core::Status check_extensions(const std::string& display) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return core::err("cannot connect to the test display " + display);
  }
  std::string missing;
  for (const auto& name : X11TestDesktop::required_extensions()) {
    std::unique_ptr<xcb_query_extension_reply_t, decltype(&free)> r(
        xcb_query_extension_reply(
            c, xcb_query_extension(c, static_cast<uint16_t>(name.size()), name.c_str()), nullptr),
        &free);
    if (!r || !r->present) missing += (missing.empty() ? "" : ", ") + name;
  }
  if (missing.empty()) {
    std::unique_ptr<xcb_input_xi_query_version_reply_t, decltype(&free)> v(
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr), &free);
    if (!v || v->major_version < 2 || (v->major_version == 2 && v->minor_version < 2))
      missing = "XInputExtension 2.2";
  }
  xcb_disconnect(c);
  if (!missing.empty()) return core::err("the test X server lacks: " + missing);
  return {};
}

}  // namespace

ChildProcess& ChildProcess::operator=(ChildProcess&& o) noexcept {
  if (this != &o) {
    stop();
    pid_ = o.pid_;
    status_ = o.status_;
    o.pid_ = -1;
  }
  return *this;
}

bool ChildProcess::running() {
  if (pid_ <= 0) return false;
  int st = 0;
  pid_t r = waitpid(pid_, &st, WNOHANG);
  if (r == pid_) {
    status_ = st;
    // The group may outlive its leader: end what is left of it.
    kill(-pid_, SIGKILL);
    pid_ = -1;
    return false;
  }
  return true;
}

void ChildProcess::signal_group(int sig) {
  if (pid_ > 0) kill(-pid_, sig);
}

std::optional<int> ChildProcess::wait_exit(std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (running()) {
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(2ms);
  }
  return status_;
}

void ChildProcess::stop() {
  if (pid_ <= 0) return;
  kill(-pid_, SIGTERM);
  if (!wait_exit(std::chrono::duration_cast<std::chrono::milliseconds>(kStopGrace))) {
    kill(-pid_, SIGKILL);
    int st = 0;
    waitpid(pid_, &st, 0);
    pid_ = -1;
  }
}

core::Result<ChildProcess> spawn_child(const SpawnOptions& options) {
  if (options.argv.empty()) return core::err("no program to start");
  // Everything the child needs is built before fork: after it, only calls
  // that are safe in a child of a threaded process.
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string kv(*e);
    auto eq = kv.find('=');
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& [k, v] : options.env) env[k] = v;
  std::vector<std::string> env_lines;
  for (const auto& [k, v] : env) env_lines.push_back(k + "=" + v);
  std::vector<char*> envp, argv;
  for (auto& l : env_lines) envp.push_back(l.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = options.argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string out = options.output.empty() ? std::string("/dev/null") : options.output.string();
  int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (out_fd < 0) return core::err(errno_text("open output"));
  int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  pid_t parent = getpid();

  pid_t pid = fork();
  if (pid < 0) {
    close(out_fd);
    close(null_fd);
    return core::err(errno_text("fork"));
  }
  if (pid == 0) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    dup2(options.stdin_fd >= 0 ? options.stdin_fd : null_fd, 0);
    dup2(out_fd, 1);
    dup2(out_fd, 2);
    if (options.pass_fd >= 0) {
      int flags = fcntl(options.pass_fd, F_GETFD);
      fcntl(options.pass_fd, F_SETFD, flags & ~FD_CLOEXEC);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  setpgid(pid, pid);
  close(out_fd);
  close(null_fd);
  return ChildProcess(pid);
}

std::vector<std::string> LogTail::lines() {
  std::vector<std::string> out;
  std::ifstream in(path_);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t start = 0;
  for (;;) {
    auto nl = all.find('\n', start);
    if (nl == std::string::npos) break;
    out.push_back(all.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

std::vector<OracleChange> OracleWindow::changes() {
  std::vector<OracleChange> out;
  for (const auto& line : LogTail(log_).lines()) {
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.contains("text")) continue;
    out.push_back({j.value("t", int64_t{0}), j.value("text", std::string())});
  }
  return out;
}

std::string OracleWindow::text() {
  auto c = changes();
  return c.empty() ? std::string() : c.back().text;
}

bool OracleWindow::wait_for_text(const std::string& expected, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (text() == expected) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(2ms);
  }
}

const std::vector<std::string>& X11TestDesktop::required_extensions() {
  static const std::vector<std::string> names = {"XInputExtension", "XTEST", "XKEYBOARD", "XFIXES",
                                                 "RANDR"};
  return names;
}

core::Result<std::unique_ptr<X11TestDesktop>> X11TestDesktop::start(std::vector<std::string> server_args) {
  std::unique_ptr<X11TestDesktop> d(new X11TestDesktop());
  char tmpl[] = "/tmp/quillon-x11-XXXXXX";
  if (!mkdtemp(tmpl)) return core::err(errno_text("mkdtemp"));
  d->folder_ = tmpl;
  std::filesystem::create_directories(d->folder_ / "home");

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return core::err(errno_text("pipe"));
  SpawnOptions xvfb;
  xvfb.argv = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-noreset",
               "-screen", "0", "1280x800x24"};
  xvfb.argv.insert(xvfb.argv.end(), server_args.begin(), server_args.end());
  xvfb.output = d->folder_ / "xvfb.log";
  xvfb.pass_fd = fds[1];
  auto x = spawn_child(xvfb);
  close(fds[1]);
  if (!x.ok()) {
    close(fds[0]);
    return core::err("Xvfb: " + x.error());
  }
  d->xvfb_ = std::move(x.value());
  auto number = read_line(fds[0], kServerStartLimit);
  close(fds[0]);
  if (!number.ok()) return core::err("Xvfb did not start: " + number.error());
  d->display_ = ":" + number.value();
  if (auto s = check_extensions(d->display_); !s.ok()) return std::move(s).take_error();

  if (pipe2(fds, O_CLOEXEC) != 0) return core::err(errno_text("pipe"));
  SpawnOptions bus;
  bus.argv = {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=" + std::to_string(fds[1])};
  bus.output = d->folder_ / "bus.log";
  bus.pass_fd = fds[1];
  auto b = spawn_child(bus);
  close(fds[1]);
  if (!b.ok()) {
    close(fds[0]);
    return core::err("dbus-daemon: " + b.error());
  }
  d->bus_ = std::move(b.value());
  auto address = read_line(fds[0], kServerStartLimit);
  close(fds[0]);
  if (!address.ok()) return core::err("the session bus did not start: " + address.error());
  d->bus_address_ = address.value();

  auto wm = d->launch({"openbox", "--sm-disable"}, d->folder_ / "openbox.log");
  if (!wm.ok()) return core::err("openbox: " + wm.error());
  d->wm_ = std::move(wm.value());
  auto end = std::chrono::steady_clock::now() + kWindowManagerLimit;
  while (!window_manager_running(d->display_)) {
    if (!d->wm_.running()) return core::err("openbox ended at start");
    if (std::chrono::steady_clock::now() >= end) return core::err("openbox did not take the screen");
    std::this_thread::sleep_for(5ms);
  }
  return d;
}

X11TestDesktop::~X11TestDesktop() {
  // The clients first, then the server they talk to.
  wm_.stop();
  bus_.stop();
  xvfb_.stop();
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

std::map<std::string, std::string> X11TestDesktop::env() const {
  return {{"DISPLAY", display_},
          {"DBUS_SESSION_BUS_ADDRESS", bus_address_},
          {"HOME", (folder_ / "home").string()},
          {"XDG_CONFIG_HOME", (folder_ / "home" / ".config").string()},
          {"XDG_RUNTIME_DIR", folder_.string()},
          {"NO_AT_BRIDGE", "1"},
          {"GTK_IM_MODULE", "gtk-im-context-simple"},
          {"WAYLAND_DISPLAY", ""}};
}

core::Result<ChildProcess> X11TestDesktop::launch(const std::vector<std::string>& argv,
                                                  const std::filesystem::path& output) {
  SpawnOptions o;
  o.argv = argv;
  o.env = env();
  o.output = output;
  return spawn_child(o);
}

core::Status X11TestDesktop::run_tool(const std::vector<std::string>& argv) {
  auto log = folder_ / ("tool-" + std::to_string(++log_counter_) + ".log");
  auto child = launch(argv, log);
  if (!child.ok()) return std::move(child).take_error();
  auto st = child->wait_exit(std::chrono::duration_cast<std::chrono::milliseconds>(kServerStartLimit));
  if (!st) return core::err(argv[0] + " did not finish");
  if (!WIFEXITED(*st) || WEXITSTATUS(*st) != 0) {
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return core::err(argv[0] + " failed: " + text);
  }
  return {};
}

core::Result<std::unique_ptr<OracleWindow>> X11TestDesktop::open_oracle() {
  auto log = folder_ / ("oracle-" + std::to_string(++log_counter_) + ".log");
  auto child = launch({"/usr/bin/python3", QUILLON_X11_ORACLE_SCRIPT, log.string()}, log.string() + ".out");
  if (!child.ok()) return core::err("oracle window: " + child.error());
  auto oracle = std::make_unique<OracleWindow>(std::move(child.value()), log);
  bool focused = LogTail(log).wait_for([](const std::string& l) { return l.find("\"focus\"") != std::string::npos; },
                                       std::chrono::duration_cast<std::chrono::milliseconds>(kOracleLimit));
  if (!focused) {
    std::ifstream in(log.string() + ".out");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return core::err("the oracle window did not get the focus: " + text);
  }
  return oracle;
}

}  // namespace quillon::testing

#include "support/postgres_server.h"

#include "support/http_client.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace quillon::testing {

namespace fs = std::filesystem;

namespace {

constexpr auto kReadyWait = std::chrono::seconds(60);

struct Account {
  uid_t uid = 0;
  gid_t gid = 0;
  bool switch_user = false;
};

// Root may not run the server: it runs as `postgres`.
Account server_account() {
  Account a;
  if (::geteuid() != 0) return a;
  if (passwd* pw = ::getpwnam("postgres")) {
    a.uid = pw->pw_uid;
    a.gid = pw->pw_gid;
    a.switch_user = true;
  }
  return a;
}

// Runs a program as the server's account, its output into `log`; the child's
// id (not waited for).
pid_t spawn(const std::vector<std::string>& args, const fs::path& log) {
  Account acc = server_account();
  std::vector<std::string> all = args;
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0) ::dup2(null, 0);
    if (acc.switch_user) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(acc.gid) != 0 || ::setuid(acc.uid) != 0) ::_exit(126);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

int wait_code(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

std::optional<fs::path> postgres_bin_dir() {
  fs::path d = "/usr/lib/postgresql/15/bin";
  std::error_code ec;
  if (fs::exists(d / "initdb", ec) && fs::exists(d / "postgres", ec)) return d;
  return std::nullopt;
}

PostgresServer::PostgresServer(bool durable) : durable_(durable) {
  auto bin = postgres_bin_dir();
  if (!bin) {
    error_ = "PostgreSQL 15 is not installed (scripts/setup installs it)";
    return;
  }
  char tmpl[] = "/tmp/quillon-pg-XXXXXX";
  if (!::mkdtemp(tmpl)) {
    error_ = "cannot make a temporary folder";
    return;
  }
  dir_ = tmpl;
  Account acc = server_account();
  if (acc.switch_user && ::chown(dir_.c_str(), acc.uid, acc.gid) != 0) {
    error_ = "cannot hand the folder to postgres";
    return;
  }
  const fs::path log = dir_ / "server.log";
  pid_t init = spawn({(*bin / "initdb").string(), "-D", (dir_ / "data").string(), "-U", "postgres", "-A", "trust",
                      "-E", "UTF8", "--locale=C", "--no-sync", "--no-instructions"},
                     log);
  if (wait_code(init) != 0) {
    error_ = "initdb failed: " + slurp(log);
    return;
  }
  port_ = free_port();
  if (!start()) error_ = "the server did not start: " + slurp(log);
}

bool PostgresServer::start() {
  auto bin = postgres_bin_dir();
  if (!bin || dir_.empty()) return false;
  std::vector<std::string> args{(*bin / "postgres").string(), "-D", (dir_ / "data").string(), "-k", dir_.string(),
                                "-p", std::to_string(port_), "-c", "listen_addresses=", "-c", "max_connections=300"};
  if (!durable_)
    for (const char* o : {"fsync=off", "synchronous_commit=off", "full_page_writes=off"}) {
      args.push_back("-c");
      args.push_back(o);
    }
  pid_ = spawn(args, dir_ / "server.log");
  // Ready once the pid file's status line says so.
  const auto until = std::chrono::steady_clock::now() + kReadyWait;
  while (std::chrono::steady_clock::now() < until) {
    std::string pidfile = slurp(dir_ / "data" / "postmaster.pid");
    if (pidfile.find("\nready") != std::string::npos) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void PostgresServer::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGINT);  // fast shutdown: ends the sessions, no waiting for clients
  wait_code(pid_);
  pid_ = -1;
}

PostgresServer::~PostgresServer() {
  stop();
  if (!dir_.empty()) {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
}

std::string PostgresServer::conninfo(const std::string& name) const {
  return "host=" + dir_.string() + " port=" + std::to_string(port_) + " user=postgres dbname=" + name;
}

std::string PostgresServer::create_database(const std::string& name) {
  auto bin = postgres_bin_dir();
  if (!bin || !ok()) return "";
  pid_t p = spawn({(*bin / "createdb").string(), "-h", dir_.string(), "-p", std::to_string(port_), "-U", "postgres",
                   name},
                  dir_ / "createdb.log");
  if (wait_code(p) != 0) return "";
  return conninfo(name);
}

}  // namespace quillon::testing

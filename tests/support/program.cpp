#include "support/program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>

#include "support/http_client.h"
#include "support/temp_dir.h"

extern char** environ;

namespace quillon::testing {

namespace fs = std::filesystem;

std::string program_path() {
  if (const char* p = std::getenv("QUILLON_PROGRAM")) return p;
#ifdef QUILLON_PROGRAM_PATH
  return QUILLON_PROGRAM_PATH;
#else
  return "quillon";
#endif
}

Program::Program(fs::path data_root, std::map<std::string, std::string> extra_env,
                 std::optional<fs::path> working_dir)
    : data_root_(std::move(data_root)) {
  char tmpl[] = "/tmp/quillon-program-XXXXXX";
  out_dir_ = mkdtemp(tmpl) ? fs::path(tmpl) : fs::temp_directory_path();
  out_path_ = out_dir_ / "stdout";
  err_path_ = out_dir_ / "stderr";
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string kv(*e);
    auto eq = kv.find('=');
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  env["ZORVA_DATA_ROOT"] = data_root_.string();
  // The program takes a free port and names it (control_port): a port picked
  // here could be taken by another process before the program binds it.
  env["QUILLON_HOST_CONTROL"] = "0";
  for (auto& [k, v] : extra_env) env[k] = v;
  std::vector<std::string> store;
  for (auto& [k, v] : env) store.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& s : store) envp.push_back(s.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (working_dir) posix_spawn_file_actions_addchdir_np(&fa, working_dir->c_str());
  std::string exe = program_path();
  char* argv[] = {exe.data(), nullptr};
  if (posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv, envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&fa);
}

Program::~Program() {
  if (pid_ > 0 && !exit_code_) {
    ::kill(pid_, SIGKILL);
    int status;
    waitpid(pid_, &status, 0);
  }
  std::error_code ec;
  fs::remove_all(out_dir_, ec);
}

uint16_t Program::control_port(std::chrono::milliseconds limit) {
  if (port_ != 0) return port_;
  const std::string tag = "[Host] control server on 127.0.0.1:";
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    std::string out = stdout_text();
    auto p = out.find(tag);
    if (p != std::string::npos && out.find('\n', p) != std::string::npos) {
      port_ = static_cast<uint16_t>(std::atoi(out.c_str() + p + tag.size()));
      return port_;
    }
    int status;
    if (exit_code_ || std::chrono::steady_clock::now() >= deadline) return 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool Program::wait_ready(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  if (control_port(limit) == 0) return false;
  while (std::chrono::steady_clock::now() < deadline) {
    auto r = http_get(port_, "/state");
    if (r.status == 200) {
      auto j = nlohmann::json::parse(r.body, nullptr, false);
      if (!j.is_discarded() && j.value("ready", false)) return true;
    }
    int status;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

nlohmann::json Program::state() { return control_get("/state"); }

nlohmann::json Program::control_get(const std::string& route) {
  auto r = http_get(control_port(), route);
  if (r.status != 200) return nullptr;
  return nlohmann::json::parse(r.body, nullptr, false);
}

nlohmann::json Program::control(const std::string& route, const nlohmann::json& body) {
  auto r = http_post(control_port(), route, body.dump());
  if (r.status == 0) return nullptr;
  auto j = nlohmann::json::parse(r.body, nullptr, false);
  return j.is_discarded() ? nlohmann::json(nullptr) : j;
}

int Program::control_status(const std::string& route, const nlohmann::json& body) {
  return http_post(control_port(), route, body.dump()).status;
}

std::optional<int> Program::wait_exit(std::chrono::milliseconds limit) {
  if (exit_code_) return exit_code_;
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    int status;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exit_code_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

std::string Program::stdout_text() const { return read_file(out_path_); }
std::string Program::stderr_text() const { return read_file(err_path_); }

std::string Program::main_window_url() const {
  std::string out = stdout_text();
  const std::string tag = "[Shell] main window: ";
  auto p = out.find(tag);
  if (p == std::string::npos) return "";
  auto e = out.find('\n', p);
  return out.substr(p + tag.size(), e - p - tag.size());
}

std::string Program::session_log_text() const {
  fs::path logs = data_root_ / "quillex" / "logs";
  std::vector<fs::path> found;
  std::error_code ec;
  for (fs::directory_iterator it(logs, ec), end; !ec && it != end; it.increment(ec)) {
    auto n = it->path().filename().string();
    if (n.starts_with("session-") && n.ends_with(".log")) found.push_back(it->path());
  }
  if (found.empty()) return "";
  std::sort(found.begin(), found.end());
  return read_file(found.back());
}

}  // namespace quillon::testing

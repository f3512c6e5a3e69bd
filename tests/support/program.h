// Starts the built program for end-to-end tests: its own data root, the host
// control on a free port, standard output and error captured to files. The
// destructor ends a program that is still running (SIGKILL).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace quillon::testing {

// The path of the built program (set by the build for e2e tests).
std::string program_path();

class Program {
 public:
  // data_root: the ZORVA_DATA_ROOT to use; extra_env: more environment;
  // working_dir: where the program starts (the test's own when absent).
  Program(std::filesystem::path data_root, std::map<std::string, std::string> extra_env = {},
          std::optional<std::filesystem::path> working_dir = std::nullopt);
  ~Program();

  pid_t pid() const { return pid_; }
  // The control server's port, once the program has named it (waits at most
  // `limit`; 0 when it did not).
  uint16_t control_port(std::chrono::milliseconds limit = std::chrono::seconds(20));

  // Polls GET /state until `ready` (false on time-out or exit).
  bool wait_ready(std::chrono::milliseconds limit = std::chrono::seconds(20));
  nlohmann::json state();
  // GET from the control surface; the JSON answer (null when the call failed).
  nlohmann::json control_get(const std::string& route);
  // POST to the control surface; the JSON answer (null when the call failed).
  nlohmann::json control(const std::string& route, const nlohmann::json& body);
  int control_status(const std::string& route, const nlohmann::json& body);

  // Waits for the process to end. The exit code, or 128+signal when killed;
  // none on time-out.
  std::optional<int> wait_exit(std::chrono::milliseconds limit = std::chrono::seconds(20));

  std::string stdout_text() const;
  std::string stderr_text() const;
  // The main window's URL printed at start ("" until printed).
  std::string main_window_url() const;
  // The text of the newest session log of the data folder.
  std::string session_log_text() const;
  std::filesystem::path data_dir() const { return data_root_ / "quillex"; }

 private:
  std::filesystem::path data_root_;
  std::filesystem::path out_dir_;
  std::filesystem::path out_path_, err_path_;
  pid_t pid_ = -1;
  uint16_t port_ = 0;
  std::optional<int> exit_code_;
};

}  // namespace quillon::testing

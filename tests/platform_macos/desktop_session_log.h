// Opens a session log in a temporary data folder for one test, so the test can
// read the lines the code under test wrote.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/logger.h"
#include "app/session_log_off_path.h"
#include "support/temp_dir.h"
#include "support/data_root.h"

namespace quillon::testing {

class SessionLogCapture {
 public:
  SessionLogCapture() {
    data_root_.emplace(root_.path());
    app::session_log_reset_for_testing();
    app::session_log_init();
  }
  ~SessionLogCapture() {
    app::session_log_reset_for_testing();
    data_root_.reset();
  }
  // The data folder the log (and the code under test) writes to.
  std::filesystem::path dir() const { return data_root_->dir(); }
  std::string text() const {
    app::session_log_flush();  // the lines handed to the log's writer too
    auto path = app::session_log_path();
    return path ? read_file(*path) : std::string();
  }
  // How many lines carry "[target] message" exactly at their end.
  int count(const std::string& target, const std::string& message) const {
    std::string needle = "[" + target + "] " + message + "\n";
    std::string t = text();
    int n = 0;
    for (size_t pos = t.find(needle); pos != std::string::npos; pos = t.find(needle, pos + 1)) ++n;
    return n;
  }

 private:
  TempDir root_;
  std::optional<quillon::testing::TestDataRoot> data_root_;
};

}  // namespace quillon::testing

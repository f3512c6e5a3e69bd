// The built program started against its own local backend with one account
// created and signed in through the main window's /ipc: the start that most
// end-to-end suites share.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "local_backend/local_backend.h"
#include "support/page_client.h"
#include "support/program.h"
#include "support/temp_dir.h"

namespace quillon::testing {

// Polls `pred` every 10 ms until it holds or `limit` has passed.
bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(5));

class SignedInProgram : public ::testing::Test {
 protected:
  // The account SetUp creates and signs in; a fixture may change them first.
  std::string email_ = "dana@example.com";
  std::string password_ = "pw-dana";
  // More environment for the program; a fixture may fill it before SetUp.
  std::map<std::string, std::string> program_env_;

  void SetUp() override;
  // Asks the program to exit and expects a clean exit.
  void TearDown() override;

  // Opens the focused host application "Editor" whose field holds `text`.
  nlohmann::json open_editor(const std::string& text = "");
  // Reads the settings, lets `change` edit them and saves them.
  void update_settings(const std::function<void(nlohmann::json&)>& change);

  TempDir root_, backend_dir_;
  std::unique_ptr<local_backend::LocalBackend> backend_;
  std::unique_ptr<Program> p_;
  Endpoint e_;
};

}  // namespace quillon::testing

// A radial menu on fake ports: settings the test edits, a recorded window
// and page, console lines and log records, a selection, snippet, note and
// hotswap stores of the test's own, and a queue of posted jobs and started
// threads that drain() runs one after another on a thread of their own,
// moving the manual clock on whenever that thread sleeps on it.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/clock.h"
#include "radial_menu/radial_menu.h"
#include "settings/settings.h"

namespace quillon::radial_menu::testing {

struct HookCall {
  std::string function;
  nlohmann::json args;
};

class RadialFixture : public ::testing::Test {
 protected:
  RadialFixture();

  RadialMenu& menu();
  // Runs every queued job and thread, and those they queue, to the end.
  void drain();
  // Shows the menu at (500, 500) and drains.
  void show_at_center();
  // The pointer at `deg` degrees clockwise from straight up, r × size from the centre.
  void hover(double deg, double r);

  std::vector<HookCall> hooks(const std::string& function) const;
  bool has_line(const std::vector<std::string>& lines, const std::string& text) const;
  bool has_log(const std::string& text) const;

  std::shared_ptr<settings::Settings> settings = std::make_shared<settings::Settings>();
  std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>();
  bool window_exists = true;
  std::vector<HookCall> hook_calls;
  std::vector<std::string> out, err, logs;
  std::vector<std::pair<std::string, nlohmann::json>> emits;
  std::vector<std::string> commits;
  int commit_count = 0;
  std::vector<bool> cues;
  std::vector<HsPop> pops;
  core::Result<std::string> selection = std::string("picked text");
  // Runs while the selection is being read (a show racing a listing).
  std::function<void()> during_selection_read;
  // Runs as the window is shown, before the page has its items (the
  // pointer moving while the ring is being placed).
  std::function<void()> during_show;
  core::Status stash_result;
  std::vector<std::string> stashed;
  int snippet_from_selection_calls = 0;
  std::vector<RadialStarredNote> starred;
  std::vector<RadialMonitor> monitors;
  std::vector<didivovuv_hotswaps::Hotswap> hotswap_list;
  int announced_toggles = 0, quiet_sets = 0;
  bool expansion_disabled = false;

  RadialPorts ports;

 private:
  std::unique_ptr<RadialMenu> menu_;
  std::mutex mu_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace quillon::radial_menu::testing

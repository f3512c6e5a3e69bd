// A modal mode for tests: its answers come from the functions a test sets
// (an unset one answers false), and every entry, exit and close is noted
// under the mode's name ("madness enter", "power_user close") in the calls
// the test shares with it. Header only; any thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keyboard/modal_mode.h"

namespace quillon::testing {

// What the fake modes of one test did, in order.
struct ModeCalls {
  std::mutex mu;
  std::vector<std::string> calls;
  void note(std::string c) {
    std::lock_guard g(mu);
    calls.push_back(std::move(c));
  }
  std::vector<std::string> take() {
    std::lock_guard g(mu);
    auto out = std::move(calls);
    calls.clear();
    return out;
  }
};

class FakeMode : public keyboard::ModalMode {
 public:
  using Key = platform::macos::Key;

  FakeMode(std::string name, Kind kind, std::shared_ptr<ModeCalls> calls = std::make_shared<ModeCalls>())
      : name_(std::move(name)), kind_(kind), calls_(std::move(calls)) {}

  std::function<bool()> is_active, is_taking_text, is_handed_off, is_working;
  std::function<bool(Key, const std::optional<std::string>&, bool)> on_type;
  // Runs after the call is noted (a test lowers its flags here).
  std::function<void()> on_enter, on_exit, on_close;

  std::string_view name() const override { return name_; }
  Kind kind() const override { return kind_; }
  bool active() const override { return ask(is_active); }
  bool takes_text() const override { return ask(is_taking_text); }
  bool handed_off() const override { return ask(is_handed_off); }
  bool working() const override { return ask(is_working); }
  bool type_char(Key key, const std::optional<std::string>& ch, bool shift) override {
    return on_type && on_type(key, ch, shift);
  }
  void enter(std::string_view invoker) override {
    calls_->note(name_ + " enter" + (invoker.empty() ? "" : " from " + std::string(invoker)));
    if (on_enter) on_enter();
  }
  void exit() override {
    calls_->note(name_ + " exit");
    if (on_exit) on_exit();
  }
  void close() override {
    calls_->note(name_ + " close");
    if (on_close) on_close();
  }

 private:
  static bool ask(const std::function<bool()>& f) { return f && f(); }

  std::string name_;
  Kind kind_;
  std::shared_ptr<ModeCalls> calls_;
};

}  // namespace quillon::testing

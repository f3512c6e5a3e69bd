#include "platform/host/open_tool.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

#include "core/env.h"
#include "core/thread.h"
#include "platform/host/apps.h"
#include "platform/host/host_threads.h"

namespace quillon::platform::host {
namespace {

struct OpenToolState {
  std::mutex mu;
  std::vector<OpenedRecord> records;
  std::optional<std::string> failure;
};

OpenToolState& state() {
  static OpenToolState* s = new OpenToolState();
  return *s;
}

bool desktop_present() {
  return core::env().variable_text("DISPLAY").has_value();
}

// xdg-open <target>, output discarded; a thread reaps it so no zombie is left.
void hand_to_desktop(const std::string& target) {
  using Stream = core::ProcessSpec::Stream;
  auto started = core::env().start_process({.argv = {"xdg-open", target}, .out = Stream::Discard, .err = Stream::Discard});
  if (!started) return;  // no desktop opener: the recorded call stands alone
  auto reaped = host_threads().spawn_named("xdg-open-wait", [p = std::shared_ptr<core::Process>(std::move(*started))] {
    (void)p->wait();
  });
  (void)reaped;
}

// `open -a` of a bundle folder: an instance of the bundle comes to the front,
// started when none runs.
void launch_bundle(const std::string& bundle) {
  std::error_code ec;
  std::filesystem::path p(bundle);
  if (!bundle.ends_with(".app") || !std::filesystem::is_directory(p, ec)) return;
  for (const auto& a : apps_list())
    if (a.bundle_path == bundle) {
      apps_activate(a.pid);
      return;
    }
  std::string name = p.filename().string();
  name.resize(name.size() - 4);
  std::string id = "app.";
  for (char c : name) id += std::isalnum(static_cast<unsigned char>(c)) ? char(std::tolower(c)) : '-';
  AppLaunch launch(id, name, "", true);
  launch.bundle_path = bundle;
  (void)apps_launch(launch);
}

}  // namespace

core::Result<int> open_tool_run(const std::vector<std::string>& argv) {
  std::error_code ec;
  auto missing = [&](const std::string& path) { return !std::filesystem::exists(path, ec); };
  // The positional value after the options ("--" ends them).
  auto target = [&]() -> std::optional<std::string> {
    for (size_t i = 0; i < argv.size(); ++i) {
      if (argv[i] == "--") return i + 1 < argv.size() ? std::optional(argv[i + 1]) : std::nullopt;
      if (!argv[i].starts_with("-")) return argv[i];
    }
    return std::nullopt;
  };
  int status = 0;
  if (argv.size() >= 2 && argv[0] == "-a") {
    if (missing(argv[1])) status = 1;  // "Unable to find application named ..."
  } else if (auto t = target(); t && t->find("://") == std::string::npos && missing(*t)) {
    status = 1;  // "The file ... does not exist."
  }
  if (status == 0) {
    if (auto st = open_tool_start(argv); !st) return core::err(st.error());
    return 0;
  }
  std::lock_guard g(state().mu);
  if (state().failure) return core::err(*state().failure);
  state().records.push_back({"open", argv});
  return status;
}

core::Status open_tool_start(const std::vector<std::string>& argv) {
  {
    std::lock_guard g(state().mu);
    if (state().failure) return core::err(*state().failure);
    state().records.push_back({"open", argv});
  }
  if (argv.size() == 1 && !argv[0].starts_with("-") && desktop_present()) hand_to_desktop(argv[0]);
  if (argv.size() >= 2 && argv[0] == "-a") launch_bundle(argv[1]);
  return {};
}

core::Status program_start(const std::string& path, const std::vector<std::string>& args) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return core::err("No such file or directory (os error 2)");
  std::lock_guard g(state().mu);
  state().records.push_back({path, args});
  return {};
}

std::vector<OpenedRecord> opened_records() {
  std::lock_guard g(state().mu);
  return state().records;
}

void set_open_tool_failure(std::optional<std::string> error) {
  std::lock_guard g(state().mu);
  state().failure = std::move(error);
}

void reset_open_tool() {
  std::lock_guard g(state().mu);
  state().records.clear();
  state().failure.reset();
}

}  // namespace quillon::platform::host

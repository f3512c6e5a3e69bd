#include "platform/host/osascript_tool.h"

#include <filesystem>
#include <mutex>

#include "platform/host/apps.h"

namespace quillon::platform::host {

namespace {

std::mutex g_mu;
std::vector<std::string>& selection() {
  static auto* s = new std::vector<std::string>();
  return *s;
}

bool finder_selection_script(const std::string& script) {
  return script.find("tell application \"Finder\"") != std::string::npos &&
         script.find("(get selection)") != std::string::npos && script.find("POSIX path") != std::string::npos;
}

bool finder_runs() {
  for (const auto& app : apps_list())
    if (app.bundle_id == kFinderBundleId) return true;
  return false;
}

}  // namespace

core::Result<ToolRun> osascript_tool_run(const std::vector<std::string>& argv) {
  if (argv.size() != 2 || argv[0] != "-e" || !finder_selection_script(argv[1]))
    return ToolRun{1, "execution error: this script is not available here"};
  if (!finder_runs()) return ToolRun{1, "execution error: Finder got an error: Application isn't running."};
  std::string out;
  for (const auto& p : finder_selection()) {
    std::error_code ec;
    out += p;
    if (std::filesystem::is_directory(p, ec) && !p.ends_with("/")) out += "/";
    out += "\n";
  }
  return ToolRun{0, out};
}

void finder_selection_set(std::vector<std::string> paths) {
  std::lock_guard g(g_mu);
  selection() = std::move(paths);
}

std::vector<std::string> finder_selection() {
  std::lock_guard g(g_mu);
  return selection();
}

}  // namespace quillon::platform::host

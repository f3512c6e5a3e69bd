#include "platform/macos/workspace/running_apps.h"

#include <cstdlib>
#include <filesystem>


#include "app/logger.h"
#include "core/env.h"
#include "platform/host/app_folders.h"
#include "platform/host/apps.h"
#include "platform/macos/main_thread.h"
#include "platform/macos/workspace/desktop_parts.h"

namespace quillon::platform::macos {

bool activate_app_by_pid(int32_t pid) {
  if (pid <= 0 || pid == host::apps_own_pid()) return false;
  return host::apps_activate(pid);
}

// The context menu records its target application when it opens; its record
// is read through the desktop parts.
int32_t previous_frontmost_pid() {
  auto parts = desktop_parts();
  return parts.previous_frontmost_pid ? parts.previous_frontmost_pid() : 0;
}

void focus_hand_back_on_main(int32_t pid) {
  (void)post_to_main_thread([pid] { focus_hand_back(pid); });
}

void focus_hand_back(int32_t pid) {
  if (!host::apps_by_pid(pid)) return;
  bool ok = host::apps_activate(pid);
  app::session_log_line(app::LogLevel::Info, "mac/ax",
                        "focus handed back to pid " + std::to_string(pid) + " after a window creation (ok=" +
                            (ok ? "true" : "false") + ")");
}

void focus_hand_back_if_active(int32_t pid) {
  auto parts = desktop_parts();
  if (parts.own_app_is_active && parts.own_app_is_active()) focus_hand_back_on_main(pid);
}

std::optional<std::string> app_bundle_path(std::string_view path) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!path.empty() && is_space(path.front())) path.remove_prefix(1);
  while (!path.empty() && is_space(path.back())) path.remove_suffix(1);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  if (auto pos = path.find(".app/"); pos != std::string_view::npos) return std::string(path.substr(0, pos + 4));
  if (path.size() >= 4 && path.substr(path.size() - 4) == ".app") return std::string(path);
  return std::nullopt;
}

int32_t frontmost_app_pid() {
  auto front = host::apps_frontmost();
  return front ? front->pid : 0;
}

std::vector<std::string> application_folders() {
  if (auto set = host::app_folders()) return *set;
  std::vector<std::string> out{"/Applications", "/System/Applications"};
  if (auto home = core::env().home_dir()) out.push_back((*home / "Applications").string());
  return out;
}

std::optional<int32_t> running_pid_for_bundle(std::string_view bundle_path) {
  // The bundle's identifier is the one of the application launched from it.
  std::string bundle_id;
  for (const auto& a : host::apps_list()) {
    if (a.bundle_path == bundle_path) bundle_id = a.bundle_id;
  }
  if (bundle_id.empty()) return std::nullopt;
  for (const auto& a : host::apps_list()) {
    if (a.bundle_id == bundle_id) return a.pid;
  }
  return std::nullopt;
}

}  // namespace quillon::platform::macos

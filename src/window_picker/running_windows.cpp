#include "window_picker/running_windows.h"

#include <map>
#include <mutex>

#include <unicode/unistr.h>

#include "clipboard/base64.h"
#include "platform/host/apps.h"
#include "platform/macos/ax/window_list.h"

namespace quillon::window_picker {

namespace {

namespace mac = quillon::platform::macos;
namespace host = quillon::platform::host;

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::string unicode_lower(const std::string& s) {
  std::string out;
  icu::UnicodeString::fromUTF8(s).toLower().toUTF8String(out);
  return out;
}

std::string unicode_capitalize(const std::string& s) {
  if (s.empty()) return s;
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
  const int32_t first = u.moveIndex32(0, 1);
  icu::UnicodeString head = u.tempSubString(0, first);
  head.toUpper();
  std::string out;
  (head + u.tempSubString(first)).toUTF8String(out);
  return out;
}

struct IconCache {
  std::mutex mu;
  std::map<std::string, std::optional<std::string>> icons;
};
IconCache& icon_cache() {
  static auto* c = new IconCache;
  return *c;
}

}  // namespace

std::optional<RunningAppIdentity> running_app_identity(int32_t pid) {
  auto app = host::apps_by_pid(pid);
  if (!app) return std::nullopt;
  const auto slash = app->executable_path.find_last_of('/');
  return RunningAppIdentity{app->bundle_id, app->executable_path,
                            slash == std::string::npos ? app->executable_path : app->executable_path.substr(slash + 1)};
}

std::vector<RunningWindowInfo> running_windows_list() {
  std::vector<RunningWindowInfo> out{{kOwnMainExe, "", kOwnMainTitle, -1}};
  std::map<int32_t, RunningAppIdentity> identities;
  for (const auto& w : mac::list_onscreen_windows()) {
    auto it = identities.find(w.owner_pid);
    if (it == identities.end()) {
      it = identities.emplace(w.owner_pid, running_app_identity(w.owner_pid).value_or(RunningAppIdentity{})).first;
    }
    if (it->second.exe_name.empty()) continue;
    out.push_back({it->second.exe_name, it->second.exe_path, w.title, w.window_number});
  }
  return out;
}

std::string running_window_display_name(const RunningWindowInfo& info) {
  if (auto at = info.exe_path.find(".app/"); at != std::string::npos) {
    const std::string bundle = info.exe_path.substr(0, at);
    const auto slash = bundle.find_last_of('/');
    std::string name = slash == std::string::npos ? bundle : bundle.substr(slash + 1);
    if (!name.empty()) return name;
  }
  const std::string title = trim(info.window_title);
  for (const char* sep : {" \u2014 ", " - "}) {
    if (auto at = title.rfind(sep); at != std::string::npos) {
      std::string tail = trim(title.substr(at + std::string(sep).size()));
      if (!tail.empty()) return tail;
    }
  }
  if (!title.empty()) return title;
  std::string exe = info.exe_name;
  if (auto slash = exe.find_last_of('\\'); slash != std::string::npos) exe = exe.substr(slash + 1);
  if (exe.size() >= 4 && exe.compare(exe.size() - 4, 4, ".exe") == 0) exe.resize(exe.size() - 4);
  return unicode_capitalize(exe);
}

std::optional<std::string> app_icon_data_url(const std::string& path) {
  std::string bundle = path;
  if (auto at = bundle.find(".app/"); at != std::string::npos) bundle.resize(at + 4);
  if (bundle.empty()) return std::nullopt;
  const std::string key = unicode_lower(bundle);
  auto& c = icon_cache();
  {
    std::lock_guard g(c.mu);
    if (auto it = c.icons.find(key); it != c.icons.end()) return it->second;
  }
  std::optional<std::string> url;
  if (auto png = host::apps_icon_for_file(bundle)) url = "data:image/png;base64," + clipboard::base64_encode(*png);
  std::lock_guard g(c.mu);
  c.icons.emplace(key, url);
  return url;
}

void app_icon_cache_clear() {
  auto& c = icon_cache();
  std::lock_guard g(c.mu);
  c.icons.clear();
}

}  // namespace quillon::window_picker

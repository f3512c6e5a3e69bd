#include "window_picker/commands.h"

#include <algorithm>
#include <set>

#include <unicode/unistr.h>

#include "platform/macos/ax/window_list.h"
#include "window_picker/running_windows.h"

namespace quillon::window_picker {

namespace {

std::string ascii_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string unicode_lower(const std::string& s) {
  std::string out;
  icu::UnicodeString::fromUTF8(s).toLower().toUTF8String(out);
  return out;
}

}  // namespace

nlohmann::ordered_json window_picker_list_running_exes() {
  struct Row {
    std::string exe, name, key;
    std::optional<std::string> icon;
  };
  std::vector<Row> rows;
  std::set<std::string> seen;
  for (const auto& w : running_windows_list()) {
    if (w.exe_name.empty() || !platform::macos::window_is_foreign_standard(static_cast<int32_t>(w.hwnd_id))) continue;
    std::string exe = ascii_lower(w.exe_name);
    if (!seen.insert(exe).second) continue;
    std::string name = running_window_display_name(w);
    rows.push_back({exe, name, unicode_lower(name), app_icon_data_url(w.exe_path)});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& r : rows) {
    out.push_back({{"exe_name", r.exe},
                   {"display_name", r.name},
                   {"icon", r.icon ? nlohmann::ordered_json(*r.icon) : nlohmann::ordered_json(nullptr)}});
  }
  return out;
}

}  // namespace quillon::window_picker

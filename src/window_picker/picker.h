// The window picker: an overlay page ("window-picker") listing the open
// windows of other applications, each under a tag of one letter or digit
// (one window under it) or a letter or digit and a digit 1 to 9 (a group).
// Typing a tag raises its window; typing a group's character narrows the
// page to that group and shows number badges over its windows on screen,
// and the next digit raises one. The letter I is never a tag (it closes).
//
// Opening runs on a worker (a pool job or the power-user dispatch thread)
// and waits for the page; keys are handled one at a time in the order they
// were typed; closing may come from any thread. The open flag, the group
// filter and the generation are atomics, the entries and the pending
// character are behind one lock.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillon::shell {
class App;
}

namespace quillon::window_picker {

inline constexpr char kPickerLabel[] = "window-picker";
inline constexpr int32_t kPickerWidth = 640;
inline constexpr size_t kMaxGroup = 9;

struct WindowPickerEntry {
  std::string tag, name, title;
  std::optional<std::string> icon;
  int64_t window = 0;
  bool minimized = false;
  bool operator==(const WindowPickerEntry&) const = default;
};

// A window before its tag is final: its tag character.
struct PickerCandidate {
  std::string name, title;
  std::optional<std::string> icon;
  int64_t window = 0;
  char letter = 0;
  bool minimized = false;
};

// `windowPickerExeBindings` as executable name (ASCII lower case) to letter;
// values that do not start with a letter, or start with I, bind nothing.
std::map<std::string, char> window_picker_bindings(const std::map<std::string, std::string>& setting);
// The binding of the executable, else the name's first ASCII letter or digit
// that is not I, upper-cased; none when the name has none.
std::optional<char> window_picker_tag_letter(const std::string& exe_name, const std::string& name,
                                             const std::map<std::string, char>& bindings);
// Single windows first, then groups, each by character; a group's first nine
// windows get their character and 1 to 9 (the line about the rest is printed).
std::vector<WindowPickerEntry> window_picker_assign_tags(const std::vector<PickerCandidate>& candidates);
// The items the page's init hook takes.
nlohmann::ordered_json window_picker_items_json(const std::vector<WindowPickerEntry>& entries);

// Height in points of a two-column picker of n rows' entries.
double picker_window_height(size_t n);

bool window_picker_active();
bool window_picker_group_shown();
std::vector<WindowPickerEntry> window_picker_entries();

void window_picker_open(shell::App& app);
void window_picker_key(shell::App& app, char c);
void window_picker_close(shell::App& app);
void window_picker_show_all(shell::App& app);
bool window_picker_raise(int64_t window);

// The hook's jobs (global handle): open, close, and a typed key queued in order.
void window_picker_open_job();
void window_picker_close_job();
void window_picker_type_char(char c);
// The settings store's force exit (picker switched off).
void window_picker_force_exit();

}  // namespace quillon::window_picker

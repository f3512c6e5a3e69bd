// The app picker: the user's quick-launch applications in the overlay page
// "app-picker", narrowed by the typed beginning of a name (case and the
// common Latin accents folded away). It launches the application as soon as
// exactly one matches, or the best match on Return, and then gives the
// keyboard back to the mode that opened it. A launch with an automatic login
// keeps the picker "working" until the login has played (or a 60 s watchdog
// gives up on it), so the launching mode waits for it.
//
// One `AppPicker` holds the picker's state; everything outside it — the
// quick-launch store and its launch, icons, the window and its page hooks,
// threads, console lines — comes through `AppPickerPorts`, which the wiring
// fills (lib/wire_pickers.cpp) and a test fills with fakes.
//
// Threads: `open` runs on the launching mode's thread and waits for the
// page; typing, Backspace and Return run on the dispatch thread (they only
// take the locks briefly, call page hooks and start threads); `cancel` runs
// on a hook-worker job. The flags and generations are atomics; the filter
// and the entries each have their own lock, never held across a port call.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/result.h"

namespace quillon::app_picker {

inline constexpr char kAppPickerLabel[] = "app-picker";
inline constexpr int32_t kAppPickerWidth = 640;
inline constexpr std::chrono::seconds kAutologinWatchdog{60};

// A quick-launch application as the picker reads it. `autologin`: its
// automatic login is on and has at least one step.
struct AppPickerApp {
  std::string id, name, exePath;
  bool autologin = false;
};

struct AppPickerEntry {
  std::string id, name;
  std::optional<std::string> icon;  // a PNG data URL
  bool operator==(const AppPickerEntry&) const = default;
};

struct AppPickerPorts {
  // The quick-launch store: every application, and one by id (none when
  // it is gone); each answers the store's error.
  std::function<core::Result<std::vector<AppPickerApp>>()> apps;
  std::function<core::Result<std::optional<AppPickerApp>>(const std::string& id)> find;
  // Launches the application (with its automatic login) and blocks until
  // done: the error text, or none on success.
  std::function<std::optional<std::string>(const std::string& id)> launch;
  std::function<std::optional<std::string>(const std::string& path)> icon;

  // The window "app-picker": ready creates it and waits for its page; place
  // sizes it, centres it and keeps it above other windows; show and hide
  // act as a non-activating panel that ignores the mouse.
  std::function<core::Status()> window_ready;
  std::function<bool()> window_exists;
  std::function<void(int32_t width, int32_t height)> window_place;
  // The height in points of a two-column picker of n rows (the window
  // picker's rule).
  std::function<double(size_t n)> window_height;
  std::function<void()> window_show, window_hide;
  std::function<void(const std::string& function, const nlohmann::ordered_json& args)> hook;

  // A thread of the pickers' group (an error when it cannot start).
  std::function<core::Status(std::function<void()>)> spawn;
  // The keyboard hook's pending-key latch (a Space held over an overlay).
  std::function<void()> key_latch_clear;
  std::function<void(const std::string&)> out, err;
  core::Clock* clock = nullptr;  // null: core::clock()
};

// The matching key of a name: lower case, accents folded, ASCII letters and
// digits only.
std::string app_name_fold(std::string_view text);
// The entries whose folded name starts with the folded filter (all of them
// for an empty one), in order.
std::vector<AppPickerEntry> app_picker_filter(const std::vector<AppPickerEntry>& entries, std::string_view filter);
// The page's rows: [{id, name, icon}] (icon null when none).
nlohmann::ordered_json app_picker_items_json(const std::vector<AppPickerEntry>& entries);

class AppPicker {
 public:
  explicit AppPicker(AppPickerPorts ports);
  ~AppPicker();
  AppPicker(const AppPicker&) = delete;
  AppPicker& operator=(const AppPicker&) = delete;

  // Lists the applications and shows the page (returns once it is shown, or
  // at once when there is nothing to show or it is already open).
  void open();
  // One typed letter or digit: narrows the list, launches a single match.
  void type_char(char c);
  void backspace();
  // Launches the match whose folded name equals the filter, else the first.
  void launch_best();
  void launch(const std::string& id);
  // After a pick: the open flag, the filter and the entries; the page.
  void close();
  // Escape and the teardowns: also ends a pending launch's wait.
  void cancel();

  bool is_open() const { return open_.load(); }
  bool launch_pending() const { return launch_pending_.load(); }
  std::string filter() const;
  std::vector<AppPickerEntry> entries() const;
  uint64_t page_generation() const { return page_gen_.load(); }
  uint32_t launch_generation() const { return launch_gen_.load(); }

  // Ends the watchdog's wait (exit).
  void stop();

 private:
  void out(const std::string& line) const;
  void show_filter(const std::string& filter, const std::vector<AppPickerEntry>& matches) const;
  void page_clear() const;
  bool start(std::function<void()> work);
  void watchdog(uint32_t generation);
  void launch_ended(uint32_t generation);

  AppPickerPorts p_;
  std::atomic<bool> open_{false};
  std::atomic<bool> launch_pending_{false};
  std::atomic<uint64_t> page_gen_{0};
  std::atomic<uint32_t> launch_gen_{0};
  mutable std::mutex filter_mu_;
  std::string filter_;
  mutable std::mutex entries_mu_;
  std::vector<AppPickerEntry> entries_;
  // The watchdog waits on this until its time is up, the launch generation
  // moves on, or the picker stops.
  std::mutex wake_mu_;
  std::condition_variable wake_;
  bool stopping_ = false;
};

}  // namespace quillon::app_picker

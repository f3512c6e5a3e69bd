#include "app_picker/app_picker.h"

#include <algorithm>
#include <cmath>

#include "core/text_fold.h"
#include "fmt/format.h"

namespace quillon::app_picker {

std::string app_name_fold(std::string_view text) { return core::fold_alnum_for_match(text); }

std::vector<AppPickerEntry> app_picker_filter(const std::vector<AppPickerEntry>& entries, std::string_view filter) {
  const std::string folded = app_name_fold(filter);
  if (folded.empty()) return entries;
  std::vector<AppPickerEntry> out;
  for (const auto& e : entries)
    if (app_name_fold(e.name).starts_with(folded)) out.push_back(e);
  return out;
}

nlohmann::ordered_json app_picker_items_json(const std::vector<AppPickerEntry>& entries) {
  using oj = nlohmann::ordered_json;
  oj items = oj::array();
  for (const auto& e : entries)
    items.push_back({{"id", e.id}, {"name", e.name}, {"icon", e.icon ? oj(*e.icon) : oj()}});
  return items;
}

AppPicker::AppPicker(AppPickerPorts ports) : p_(std::move(ports)) {}

AppPicker::~AppPicker() { stop(); }

void AppPicker::out(const std::string& line) const {
  if (p_.out) p_.out(line);
}

bool AppPicker::start(std::function<void()> work) {
  if (!p_.spawn) return false;
  auto st = p_.spawn(std::move(work));
  if (!st) p_.err ? p_.err("[AppPicker] thread failed to start: " + st.error()) : void();
  return static_cast<bool>(st);
}

std::string AppPicker::filter() const {
  std::lock_guard g(filter_mu_);
  return filter_;
}

std::vector<AppPickerEntry> AppPicker::entries() const {
  std::lock_guard g(entries_mu_);
  return entries_;
}

void AppPicker::open() {
  if (open_.load()) return;
  auto apps = p_.apps ? p_.apps() : core::Result<std::vector<AppPickerApp>>(std::vector<AppPickerApp>{});
  if (!apps.ok()) {
    out("[AppPicker] get_all_apps failed: " + apps.error());
    return;
  }
  std::vector<std::pair<std::string, AppPickerApp>> sorted;
  for (auto& a : apps.value()) sorted.emplace_back(core::unicode_lower(a.name), std::move(a));
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<AppPickerEntry> list;
  for (const auto& [key, a] : sorted)
    list.push_back({a.id, a.name, p_.icon && !a.exePath.empty() ? p_.icon(a.exePath) : std::nullopt});
  if (list.empty()) {
    out("[AppPicker] no apps to launch");
    return;
  }
  {
    std::lock_guard g(entries_mu_);
    entries_ = list;
  }
  {
    std::lock_guard g(filter_mu_);
    filter_.clear();
  }
  open_.store(true);
  const uint64_t gen = page_gen_.fetch_add(1) + 1;
  auto ready = p_.window_ready ? p_.window_ready() : core::Status(core::err("no window"));
  if (!ready) {
    out("[AppPicker] failed to create modal: " + ready.error());
    // Nothing is on screen: the keys must not go on being swallowed.
    cancel();
    return;
  }
  if (page_gen_.load() == gen && open_.load()) {
    if (p_.window_place && p_.window_height)
      p_.window_place(kAppPickerWidth, static_cast<int32_t>(std::lround(p_.window_height(list.size()))));
    if (p_.hook) p_.hook("appPickerInit", nlohmann::ordered_json::array({app_picker_items_json(list)}));
    if (p_.window_show) p_.window_show();
  }
  if (page_gen_.load() != gen || !open_.load()) page_clear();
}

void AppPicker::show_filter(const std::string& filter, const std::vector<AppPickerEntry>& matches) const {
  if (!p_.window_exists || !p_.window_exists() || !p_.hook) return;
  nlohmann::ordered_json ids = nlohmann::ordered_json::array();
  for (const auto& m : matches) ids.push_back(m.id);
  p_.hook("appPickerFilter", nlohmann::ordered_json::array({filter, ids}));
}

void AppPicker::page_clear() const {
  if (!p_.window_exists || !p_.window_exists()) return;
  if (p_.hook) p_.hook("appPickerClear", nlohmann::ordered_json::array());
  if (p_.window_hide) p_.window_hide();
}

void AppPicker::type_char(char c) {
  if (!open_.load()) return;
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return;
  const auto list = entries();
  std::string candidate;
  {
    std::lock_guard g(filter_mu_);
    candidate = filter_ + c;
  }
  const auto matches = app_picker_filter(list, candidate);
  // A character that would leave nothing is not taken.
  if (matches.empty()) return;
  {
    std::lock_guard g(filter_mu_);
    filter_ = candidate;
  }
  show_filter(candidate, matches);
  if (matches.size() == 1) launch(matches.front().id);
}

void AppPicker::backspace() {
  if (!open_.load()) return;
  std::string shorter;
  {
    std::lock_guard g(filter_mu_);
    if (!filter_.empty()) filter_.pop_back();
    shorter = filter_;
  }
  show_filter(shorter, app_picker_filter(entries(), shorter));
}

void AppPicker::launch_best() {
  if (!open_.load()) return;
  const std::string text = filter();
  if (text.empty()) return;
  const auto matches = app_picker_filter(entries(), text);
  if (matches.empty()) return;
  const std::string folded = app_name_fold(text);
  auto exact = std::find_if(matches.begin(), matches.end(),
                            [&](const AppPickerEntry& e) { return app_name_fold(e.name) == folded; });
  launch(exact != matches.end() ? exact->id : matches.front().id);
}

void AppPicker::launch(const std::string& id) {
  auto found = p_.find ? p_.find(id) : core::Result<std::optional<AppPickerApp>>(std::optional<AppPickerApp>{});
  if (!found.ok()) {
    out("[AppPicker] launch storage error: " + found.error());
    close();
    return;
  }
  if (!*found) {
    out("[AppPicker] launch: app not found (" + id + ")");
    close();
    return;
  }
  auto report = [this](const std::optional<std::string>& error) {
    if (error) out("[AppPicker] launch_app failed: " + *error);
  };
  close();
  if (!(*found)->autologin) {
    start([this, id, report] { report(p_.launch ? p_.launch(id) : std::optional<std::string>("no launcher")); });
    return;
  }
  // With an automatic login the launching mode waits until the login has
  // played, or until the watchdog gives up on it.
  const uint32_t gen = launch_gen_.fetch_add(1) + 1;
  launch_pending_.store(true);
  const bool started = start([this, id, gen, report] {
    report(p_.launch ? p_.launch(id) : std::optional<std::string>("no launcher"));
    launch_ended(gen);
  });
  if (!started) {
    launch_ended(gen);
    return;
  }
  start([this, gen] { watchdog(gen); });
}

void AppPicker::launch_ended(uint32_t gen) {
  // Only the launch still awaited ends the wait: a late end of an older
  // launch leaves a newer one pending.
  uint32_t expected = gen;
  if (launch_gen_.compare_exchange_strong(expected, gen + 1)) launch_pending_.store(false);
  std::lock_guard g(wake_mu_);
  wake_.notify_all();
}

void AppPicker::watchdog(uint32_t gen) {
  core::Clock& clock = p_.clock ? *p_.clock : core::clock();
  {
    std::unique_lock lk(wake_mu_);
    clock.wait_for(lk, wake_, kAutologinWatchdog, [&] { return stopping_ || launch_gen_.load() != gen; });
    if (stopping_) return;
  }
  uint32_t expected = gen;
  if (!launch_pending_.load() || !launch_gen_.compare_exchange_strong(expected, gen + 1)) return;
  if (p_.err)
    p_.err(fmt::format("[AppPicker] autologin watchdog timeout ({}ms) — force-clearing pending",
                       std::chrono::duration_cast<std::chrono::milliseconds>(kAutologinWatchdog).count()));
  launch_pending_.store(false);
}

void AppPicker::close() {
  open_.store(false);
  {
    std::lock_guard g(filter_mu_);
    filter_.clear();
  }
  {
    std::lock_guard g(entries_mu_);
    entries_.clear();
  }
  page_clear();
}

void AppPicker::cancel() {
  const bool was_open = open_.exchange(false);
  launch_pending_.store(false);
  page_gen_.fetch_add(1);
  launch_gen_.fetch_add(1);
  {
    std::lock_guard g(filter_mu_);
    filter_.clear();
  }
  {
    std::lock_guard g(entries_mu_);
    entries_.clear();
  }
  {
    std::lock_guard g(wake_mu_);
    wake_.notify_all();
  }
  if (!was_open) return;
  if (p_.key_latch_clear) p_.key_latch_clear();
  page_clear();
}

void AppPicker::stop() {
  std::lock_guard g(wake_mu_);
  stopping_ = true;
  wake_.notify_all();
}

}  // namespace quillon::app_picker

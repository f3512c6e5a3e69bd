#include "platform/macos/ax/ax_elements.h"

#include <map>
#include <mutex>

#include "core/clock.h"
#include "platform/host/apps.h"
#include "platform/macos/ax/window_list.h"

namespace quillon::platform::macos {

namespace {

struct MissMap {
  std::mutex mu;
  std::map<int32_t, core::SteadyTime> marks;
};

MissMap& misses() {
  static auto* m = new MissMap;
  return *m;
}

}  // namespace

std::optional<AxValue> ax_copy_attribute(const AxElement& element, std::string_view attribute) {
  AxValue v;
  if (host::ax_copy_attribute_value(element, attribute, v) != host::kAxErrorSuccess) return std::nullopt;
  if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
  return v;
}

std::optional<std::vector<AxValue>> ax_copy_multiple_attributes(const AxElement& element,
                                                               const std::vector<std::string_view>& attributes) {
  std::vector<AxValue> out;
  if (host::ax_copy_multiple_attribute_values(element, attributes, out) != host::kAxErrorSuccess) return std::nullopt;
  return out;
}

std::variant<AxValue, int32_t> ax_copy_attribute_result(const AxElement& element, std::string_view attribute) {
  AxValue v;
  int32_t rc = host::ax_copy_attribute_value(element, attribute, v);
  if (rc != host::kAxErrorSuccess) return rc;
  if (std::holds_alternative<std::monostate>(v)) return int32_t{0};
  return v;
}

int ax_get_bool_attribute(const AxElement& element, std::string_view attribute) {
  auto v = ax_copy_attribute(element, attribute);
  if (!v) return 2;
  const bool* b = std::get_if<bool>(&*v);
  if (!b) return 2;
  return *b ? 1 : 0;
}

bool ax_set_attribute(const AxElement& element, std::string_view attribute, const AxValue& value) {
  return host::ax_set_attribute_value(element, attribute, value) == host::kAxErrorSuccess;
}

bool ax_set_bool_attribute(const AxElement& element, std::string_view attribute, bool value) {
  return ax_set_attribute(element, attribute, AxValue{value});
}

bool ax_perform_action(const AxElement& element, std::string_view action) {
  return host::ax_perform_action(element, action) == host::kAxErrorSuccess;
}

std::optional<AxElement> ax_app_element(int32_t pid) {
  if (pid <= 0 || pid == host::apps_own_pid()) return std::nullopt;
  AxElement app = host::ax_create_application(pid);
  host::ax_set_messaging_timeout(app, kAxAppMessagingTimeout);
  return app;
}

std::vector<std::pair<int32_t, AxElement>> ax_app_windows(int32_t pid) {
  std::vector<std::pair<int32_t, AxElement>> out;
  auto app = ax_app_element(pid);
  if (!app) return out;
  auto v = ax_copy_attribute(*app, "AXWindows");
  if (!v) return out;
  auto* list = std::get_if<std::vector<AxElement>>(&*v);
  if (!list) return out;
  for (AxElement w : *list) {
    host::ax_set_messaging_timeout(w, kAxAppMessagingTimeout);
    int32_t number = 0;
    if (host::ax_get_window(w, number) != host::kAxErrorSuccess) number = 0;
    out.emplace_back(number, w);
  }
  return out;
}

std::vector<AxWindowInfo> ax_window_infos(int32_t pid) {
  std::vector<AxWindowInfo> out;
  for (const auto& [number, w] : ax_app_windows(pid)) {
    if (number == 0) continue;
    AxWindowInfo info;
    info.window_number = number;
    info.owner_pid = pid;
    if (auto t = ax_copy_attribute(w, "AXTitle")) {
      if (auto* s = std::get_if<std::string>(&*t)) info.title = *s;
    }
    info.minimized = ax_get_bool_attribute(w, "AXMinimized") == 1;
    if (auto r = ax_copy_attribute(w, "AXSubrole")) {
      auto* s = std::get_if<std::string>(&*r);
      info.standard = s && *s == "AXStandardWindow";
    }
    out.push_back(std::move(info));
  }
  return out;
}

std::optional<std::pair<int32_t, AxElement>> ax_window_for_id(int32_t window_number) {
  auto entry = window_info_by_id(window_number);
  if (!entry) return std::nullopt;
  for (const auto& [number, w] : ax_app_windows(entry->owner_pid)) {
    if (number == window_number) return std::pair{entry->owner_pid, w};
  }
  return std::nullopt;
}

void ax_mark_missed(int32_t pid) {
  auto& m = misses();
  std::lock_guard g(m.mu);
  m.marks[pid] = core::clock().now();
}

void ax_clear_missed(int32_t pid) {
  auto& m = misses();
  std::lock_guard g(m.mu);
  m.marks.erase(pid);
}

bool ax_recently_missed(int32_t pid) {
  auto& m = misses();
  std::lock_guard g(m.mu);
  auto it = m.marks.find(pid);
  return it != m.marks.end() && core::clock().now() - it->second < kAxMissLife;
}

void ax_set_global_messaging_timeout(double seconds) {
  AxElement system = host::ax_create_system_wide();
  host::ax_set_messaging_timeout(system, seconds);
}

}  // namespace quillon::platform::macos

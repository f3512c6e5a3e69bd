// Thin wrappers over the Accessibility calls that every Accessibility user
// shares: attribute reads and writes, actions, the application element with its
// messaging timeout, an application's windows by window number, and the marks
// of applications whose Accessibility queries recently failed. None of them
// reports an error: an unreadable attribute or a refusing application gives
// none, false, 2 or an empty list. Any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/host/accessibility.h"

namespace quillon::platform::macos {

using AxElement = host::AxElement;
using AxValue = host::AxValue;

inline constexpr double kAxAppMessagingTimeout = 0.5;
inline constexpr double kAxGlobalMessagingTimeout = 0.15;
inline constexpr std::chrono::milliseconds kAxMissLife{2500};

struct AxWindowInfo {
  std::string title;
  int32_t window_number = 0;
  int32_t owner_pid = 0;
  bool minimized = false;
  bool standard = false;
};

// The value when the read succeeds with a non-null value.
std::optional<AxValue> ax_copy_attribute(const AxElement& element, std::string_view attribute);
// The value, or the error code (0 when the call succeeded with no value).
std::variant<AxValue, int32_t> ax_copy_attribute_result(const AxElement& element, std::string_view attribute);
// Several attributes in one call: each value (std::monostate when that one
// cannot be read), or none when the element cannot be reached.
std::optional<std::vector<AxValue>> ax_copy_multiple_attributes(const AxElement& element,
                                                               const std::vector<std::string_view>& attributes);
// The same into `out`, whose storage a caller that reads many elements in
// turn keeps between calls; false (and `out` unspecified) when the element
// cannot be reached.
inline bool ax_copy_multiple_attributes(const AxElement& element, const std::vector<std::string_view>& attributes,
                                        std::vector<AxValue>& out) {
  return host::ax_copy_multiple_attribute_values(element, attributes, out) == host::kAxErrorSuccess;
}
// The same through a list of names looked up once.
inline bool ax_copy_multiple_attributes(const AxElement& element, const host::AxAttributeList& attributes,
                                        std::vector<AxValue>& out) {
  return host::ax_copy_multiple_attribute_values(element, attributes, out) == host::kAxErrorSuccess;
}
// 0 false, 1 true, 2 absent, failed or not a boolean.
int ax_get_bool_attribute(const AxElement& element, std::string_view attribute);
bool ax_set_attribute(const AxElement& element, std::string_view attribute, const AxValue& value);
bool ax_set_bool_attribute(const AxElement& element, std::string_view attribute, bool value);
bool ax_perform_action(const AxElement& element, std::string_view action);

// The application's element with a 0.5 s messaging timeout; none for the own process.
std::optional<AxElement> ax_app_element(int32_t pid);
// The application's AXWindows with their window numbers (0 when unknown).
std::vector<std::pair<int32_t, AxElement>> ax_app_windows(int32_t pid);
std::vector<AxWindowInfo> ax_window_infos(int32_t pid);
// The owner and the window element of a window number.
std::optional<std::pair<int32_t, AxElement>> ax_window_for_id(int32_t window_number);

// The miss map: marked by the caret locator when its query of an application
// fails, cleared when one succeeds.
void ax_mark_missed(int32_t pid);
void ax_clear_missed(int32_t pid);
bool ax_recently_missed(int32_t pid);

// Sets the system-wide element's messaging timeout (start-up, 0.15 s).
void ax_set_global_messaging_timeout(double seconds);

}  // namespace quillon::platform::macos

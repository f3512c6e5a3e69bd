// The host's Accessibility: per-application element trees (application,
// windows, the focused text field), attribute reads and writes (also
// parameterized), actions, error codes and the messaging timeout. It stands for
// AXUIElement*: the platform layer reads the simulated applications only
// through these calls. An application with an `axDelayMs` option answers each
// call after that delay (slept on core::clock()) when it is within the
// element's messaging timeout, and at once with kAxErrorCannotComplete when
// it exceeds it. The focused field answers the bounds of its text from its
// monospace grid (field_layout.h), through character ranges and text markers.
// While the process is not trusted (permissions.h) every call answers
// kAxErrorApiDisabled. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillon::platform::host {

inline constexpr int32_t kAxErrorSuccess = 0;
inline constexpr int32_t kAxErrorFailure = -25200;
inline constexpr int32_t kAxErrorIllegalArgument = -25201;
inline constexpr int32_t kAxErrorInvalidUIElement = -25202;
inline constexpr int32_t kAxErrorCannotComplete = -25204;
inline constexpr int32_t kAxErrorAttributeUnsupported = -25205;
inline constexpr int32_t kAxErrorActionUnsupported = -25206;
inline constexpr int32_t kAxErrorApiDisabled = -25211;
inline constexpr int32_t kAxErrorNoValue = -25212;

inline constexpr double kAxDefaultMessagingTimeout = 6.0;  // the system's default

enum class AxKind { SystemWide, Application, Window, TextField, Element };

// An element reference. Copies share nothing: the timeout belongs to the copy.
struct AxElement {
  AxKind kind = AxKind::Application;
  int32_t pid = 0;
  int32_t window = 0;  // window number for Window and Element
  int index = 0;       // element index inside the window for Element
  double timeout = 0;  // 0: the system-wide element's timeout
};

struct AxPoint { double x = 0, y = 0; };
struct AxSize { double width = 0, height = 0; };
struct AxRange { int64_t location = 0, length = 0; };
struct AxRect { double x = 0, y = 0, width = 0, height = 0; };
// An opaque text-marker range as a field hands it out; only the field that
// made it reads it back (its character positions [start, end)).
struct AxTextMarkerRange { int64_t start = 0, end = 0; };

using AxValue = std::variant<std::monostate, bool, double, std::string, AxPoint, AxSize, AxRange,
                             AxElement, std::vector<AxElement>, AxRect, AxTextMarkerRange>;

AxElement ax_create_system_wide();
AxElement ax_create_application(int32_t pid);
// Windows answer "AXCloseButton" (an element whose "AXPress" closes the
// window) and "AXMain" (read; writing true raises the window); elements
// answer "AXChildren" and "AXPress".
// Sets the element's timeout; on the system-wide element it becomes the default
// for every element without its own.
int32_t ax_set_system_wide_messaging_timeout(AxElement& element, double seconds);
// Inline: a walk sets the timeout of every element it reads.
inline int32_t ax_set_messaging_timeout(AxElement& element, double seconds) {
  if (element.kind == AxKind::SystemWide) return ax_set_system_wide_messaging_timeout(element, seconds);
  if (seconds < 0) return kAxErrorIllegalArgument;
  element.timeout = seconds;
  return kAxErrorSuccess;
}
double ax_system_wide_timeout();

int32_t ax_copy_attribute_value(const AxElement& element, std::string_view attribute, AxValue& out);
// Several attributes in one call; an attribute that cannot be read is left
// empty (std::monostate). Fails as a whole only when the element cannot be reached.
int32_t ax_copy_multiple_attribute_values(const AxElement& element, const std::vector<std::string_view>& attributes,
                                          std::vector<AxValue>& out);
// Attribute names looked up once, for a caller that reads the same attributes
// of many elements (as it would make one array of names for all its reads).
// It keeps views of its own copies of the names, so it is neither copied nor
// moved.
class AxAttributeList {
 public:
  explicit AxAttributeList(const std::vector<std::string_view>& names);
  AxAttributeList(const AxAttributeList&) = delete;
  AxAttributeList& operator=(const AxAttributeList&) = delete;
  const std::vector<std::string_view>& names() const { return views_; }

 private:
  friend class SimAccessibility;  // the model reads the looked-up ids
  std::vector<std::string> names_;
  std::vector<std::string_view> views_;  // of names_
  std::vector<uint8_t> ids_;             // what each name reads on an element inside a window
  // Where each kind of attribute goes (-1: not asked), when none is asked
  // twice, and the places of names no element answers.
  int8_t slot_of_[8];
  bool distinct_ = true;
  std::vector<uint8_t> unsupported_;
};
// The same read through a list: the same answers as with its names.
int32_t ax_copy_multiple_attribute_values(const AxElement& element, const AxAttributeList& attributes,
                                          std::vector<AxValue>& out);
int32_t ax_set_attribute_value(const AxElement& element, std::string_view attribute, const AxValue& value);
// On a text field: "AXStringForRange" and "AXBoundsForRange" (AxRange), and
// "AXBoundsForTextMarkerRange" (AxTextMarkerRange).
int32_t ax_copy_parameterized_attribute_value(const AxElement& element, std::string_view attribute,
                                              const AxValue& parameter, AxValue& out);
int32_t ax_perform_action(const AxElement& element, std::string_view action);
// The private window-number call; kAxErrorIllegalArgument for non-windows.
int32_t ax_get_window(const AxElement& element, int32_t& number);

// Tests: the number of Accessibility calls made so far.
int ax_call_count();

}  // namespace quillon::platform::host

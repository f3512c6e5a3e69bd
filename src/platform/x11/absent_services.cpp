#include "platform/x11/absent_services.h"

#include <unistd.h>

#include <string>

namespace quillon::platform::x11 {

namespace h = quillon::platform::host;

core::Status AbsentPasteboard::library_open() { return core::err(std::string("the pasteboard is ") + kNotOnX11Yet); }
core::Result<std::string> AbsentPasteboard::library_get_text() {
  return core::err(std::string("the pasteboard is ") + kNotOnX11Yet);
}
core::Status AbsentPasteboard::library_set_text(std::string_view) {
  return core::err(std::string("the pasteboard is ") + kNotOnX11Yet);
}

int32_t AbsentAccessibility::set_system_wide_messaging_timeout(h::AxElement&, double) { return h::kAxErrorApiDisabled; }
int32_t AbsentAccessibility::copy_attribute_value(const h::AxElement&, std::string_view, h::AxValue&) {
  return h::kAxErrorApiDisabled;
}
int32_t AbsentAccessibility::copy_multiple_attribute_values(const h::AxElement&, const std::vector<std::string_view>&,
                                                            std::vector<h::AxValue>&) {
  return h::kAxErrorApiDisabled;
}
int32_t AbsentAccessibility::copy_multiple_attribute_values(const h::AxElement&, const h::AxAttributeList&,
                                                            std::vector<h::AxValue>&) {
  return h::kAxErrorApiDisabled;
}
int32_t AbsentAccessibility::set_attribute_value(const h::AxElement&, std::string_view, const h::AxValue&) {
  return h::kAxErrorApiDisabled;
}
int32_t AbsentAccessibility::copy_parameterized_attribute_value(const h::AxElement&, std::string_view,
                                                                const h::AxValue&, h::AxValue&) {
  return h::kAxErrorApiDisabled;
}
int32_t AbsentAccessibility::perform_action(const h::AxElement&, std::string_view) { return h::kAxErrorApiDisabled; }
int32_t AbsentAccessibility::get_window(const h::AxElement&, int32_t&) { return h::kAxErrorApiDisabled; }

int32_t AbsentWindowServer::own_pid() { return static_cast<int32_t>(getpid()); }

core::Result<std::vector<uint32_t>> AbsentScreenImages::shareable_display_ids() const {
  return core::err(std::string("screen capture is ") + kNotOnX11Yet);
}
core::Result<h::RgbImage> AbsentScreenImages::capture(uint32_t, h::CaptureRect, int, int) {
  return core::err(std::string("screen capture is ") + kNotOnX11Yet);
}

}  // namespace quillon::platform::x11

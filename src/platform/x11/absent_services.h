// The services the X11 desktop does not have yet, answering as a desktop
// without them does: an unavailable pasteboard, Accessibility that is off,
// no windows or applications but the program itself, no displays, no screen
// capture. Each answer is the "not there" answer of its call, never a made-up
// value. Permissions are real: an X client needs none. Any thread.
#pragma once

#include "platform/host/desktop.h"

namespace quillon::platform::x11 {

inline constexpr char kNotOnX11Yet[] = "not available on the X11 desktop yet";

class AbsentPasteboard final : public host::PasteboardService {
 public:
  bool available() const override { return false; }
  bool item_class_available() const override { return false; }
  bool array_class_available() const override { return false; }
  int64_t change_count() const override { return 0; }
  int64_t clear_contents() override { return 0; }
  bool write_objects(std::vector<host::HostPasteboardItem>) override { return false; }
  bool set_data_for_type(std::string_view, host::Bytes) override { return false; }
  std::vector<host::HostPasteboardItem> items() const override { return {}; }
  std::vector<std::string> types() const override { return {}; }
  std::optional<host::Bytes> data_for_type(std::string_view) const override { return std::nullopt; }
  std::optional<std::string> string_for_type(std::string_view) const override { return std::nullopt; }
  std::optional<host::Bytes> make_data(const host::Bytes&) override { return std::nullopt; }
  void after_operation(host::PasteboardOp) override {}
  core::Status library_open() override;
  core::Result<std::string> library_get_text() override;
  core::Status library_set_text(std::string_view) override;
};

class AbsentAccessibility final : public host::AccessibilityService {
 public:
  int32_t set_system_wide_messaging_timeout(host::AxElement&, double) override;
  double system_wide_timeout() override { return 0; }
  int32_t copy_attribute_value(const host::AxElement&, std::string_view, host::AxValue&) override;
  int32_t copy_multiple_attribute_values(const host::AxElement&, const std::vector<std::string_view>&,
                                         std::vector<host::AxValue>&) override;
  int32_t copy_multiple_attribute_values(const host::AxElement&, const host::AxAttributeList&,
                                         std::vector<host::AxValue>&) override;
  int32_t set_attribute_value(const host::AxElement&, std::string_view, const host::AxValue&) override;
  int32_t copy_parameterized_attribute_value(const host::AxElement&, std::string_view, const host::AxValue&,
                                             host::AxValue&) override;
  int32_t perform_action(const host::AxElement&, std::string_view) override;
  int32_t get_window(const host::AxElement&, int32_t&) override;
};

class AbsentWindowServer final : public host::WindowServerService {
 public:
  bool activate(int32_t) override { return false; }
  std::optional<host::AppSnapshot> frontmost() override { return std::nullopt; }
  std::optional<host::AppSnapshot> by_pid(int32_t) override { return std::nullopt; }
  std::vector<host::AppSnapshot> list() override { return {}; }
  std::optional<std::vector<uint8_t>> icon_for_file(const std::string&) override { return std::nullopt; }
  int32_t own_pid() override;
  bool own_active() override { return false; }
  int add_activation_observer(std::function<void(int32_t)>) override { return 0; }
  void remove_activation_observer(int) override {}
  std::vector<host::HostWindowDescription> window_list(uint32_t, int32_t) override { return {}; }
};

class AbsentDisplays final : public host::DisplayService {
 public:
  core::Result<std::vector<uint32_t>> active_display_list(uint32_t) override { return std::vector<uint32_t>{}; }
  host::HostRect display_bounds(uint32_t) override { return {}; }
  std::optional<host::DisplayMode> display_copy_mode(uint32_t) override { return std::nullopt; }
  uint32_t main_display_id() override { return 0; }
  bool display_is_builtin(uint32_t) override { return false; }
  std::string display_uuid_string(uint32_t) override { return {}; }
  std::vector<host::ScreenFrames> screens() override { return {}; }
};

class AbsentScreenImages final : public host::ScreenImageService {
 public:
  core::Result<std::vector<uint32_t>> shareable_display_ids() const override;
  core::Result<host::RgbImage> capture(uint32_t, host::CaptureRect, int, int) override;
};

// An X client reads and posts input without asking anyone.
class X11Permissions final : public host::PermissionService {
 public:
  bool ax_is_process_trusted() const override { return true; }
  bool ax_is_process_trusted_with_prompt() override { return true; }
  bool prompt_option_classes_available() const override { return true; }
  bool preflight_listen_event_access() const override { return true; }
  bool request_listen_event_access() override { return true; }
  bool is_secure_event_input_enabled() const override { return false; }
};

}  // namespace quillon::platform::x11

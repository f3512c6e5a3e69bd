// The simulated desktop: the host's in-process model of the desktop's
// services (its applications, fields, pasteboard, displays, ...) behind the
// Desktop interface. Its state is the process's one model, whichever
// SimDesktop object answers; the test hooks (apps_launch, third-party
// copies, fault injection, set_faults, ...) are the model's own calls in the
// service headers and act on it whether or not it is the desktop in use.
//
// The control routes that drive the model answer 501 "simulated desktop
// only" while another desktop is in use (sim_desktop_only).
#pragma once

#include <string_view>

#include "platform/host/control_server.h"
#include "platform/host/desktop.h"

namespace quillon::platform::host {

class SimInput final : public InputService {
 public:
  EventTapRef tap_create(TapLocation location, TapPlacement placement, TapOptions options, uint64_t mask,
                         TapCallback callback, void* user_info) override;
  void tap_add_to_run_loop(const EventTapRef& tap, const RunLoopRef& loop) override;
  void tap_enable(const EventTapRef& tap, bool enable) override;
  bool tap_is_enabled(const EventTapRef& tap) override;
  void tap_invalidate(const EventTapRef& tap) override;
  // Every key reaches the model's taps: nothing to claim.
  void set_swallowable_keys(const SwallowableKeys&) override {}
  uint64_t post(TapLocation location, const EventRef& event) override;
  uint64_t post_last_ticket() override;
  bool wait_processed(uint64_t ticket, std::chrono::milliseconds limit) override;
  EventSourceRef source_create(EventSourceState state) override;
  bool source_key_state(EventSourceState state, uint16_t keycode) override;
  bool source_button_state(EventSourceState state, uint32_t button) override;
  Point cursor_location() override;
};

class SimLayouts final : public LayoutService {
 public:
  InputSourceRef current_input_source() override;
  bool select(const std::string& id) override;
  uint8_t hardware_type() override;
  int32_t key_translate(const KeyLayoutData& layout, uint16_t keycode, uint16_t action, uint32_t modifier_state,
                        uint32_t kbd_type, uint32_t options, uint32_t* dead_key_state, size_t max_len,
                        size_t* actual_len, char16_t* out) override;
  int add_observer(LayoutChangeObserver fn) override;
  void remove_observer(int token) override;
};

class SimAccessibility final : public AccessibilityService {
 public:
  int32_t set_system_wide_messaging_timeout(AxElement& element, double seconds) override;
  double system_wide_timeout() override;
  int32_t copy_attribute_value(const AxElement& element, std::string_view attribute, AxValue& out) override;
  int32_t copy_multiple_attribute_values(const AxElement& element, const std::vector<std::string_view>& attributes,
                                         std::vector<AxValue>& out) override;
  int32_t copy_multiple_attribute_values(const AxElement& element, const AxAttributeList& attributes,
                                         std::vector<AxValue>& out) override;
  int32_t set_attribute_value(const AxElement& element, std::string_view attribute, const AxValue& value) override;
  int32_t copy_parameterized_attribute_value(const AxElement& element, std::string_view attribute,
                                             const AxValue& parameter, AxValue& out) override;
  int32_t perform_action(const AxElement& element, std::string_view action) override;
  int32_t get_window(const AxElement& element, int32_t& number) override;
};

class SimWindowServer final : public WindowServerService {
 public:
  bool activate(int32_t pid) override;
  std::optional<AppSnapshot> frontmost() override;
  std::optional<AppSnapshot> by_pid(int32_t pid) override;
  std::vector<AppSnapshot> list() override;
  std::optional<std::vector<uint8_t>> icon_for_file(const std::string& path) override;
  int32_t own_pid() override;
  bool own_active() override;
  int add_activation_observer(std::function<void(int32_t pid)> observer) override;
  void remove_activation_observer(int id) override;
  std::vector<HostWindowDescription> window_list(uint32_t option, int32_t window) override;
};

class SimDisplays final : public DisplayService {
 public:
  core::Result<std::vector<uint32_t>> active_display_list(uint32_t max_displays) override;
  HostRect display_bounds(uint32_t id) override;
  std::optional<DisplayMode> display_copy_mode(uint32_t id) override;
  uint32_t main_display_id() override;
  bool display_is_builtin(uint32_t id) override;
  std::string display_uuid_string(uint32_t id) override;
  std::vector<ScreenFrames> screens() override;
};

class SimNativeWindows final : public NativeWindowService {
 public:
  std::shared_ptr<NativeWindow> create(std::string label, const ObjcClass* cls) override;
  std::vector<std::shared_ptr<NativeWindow>> windows() override;
};

class SimCapsLock final : public CapsLockService {
 public:
  uint32_t get_matching_service(const std::string& class_name) override;
  int32_t service_open(uint32_t service, uint32_t connect_type, uint32_t* connection) override;
  void object_release(uint32_t object) override;
  int32_t get_modifier_lock_state(uint32_t connection, int selector, bool* state) override;
  int32_t set_modifier_lock_state(uint32_t connection, int selector, bool state) override;
};

class SimDesktop final : public Desktop {
 public:
  std::string_view name() const override { return "sim"; }
  InputService& input() override { return input_; }
  LayoutService& layouts() override { return layouts_; }
  // The model's pasteboard, permissions and screen images are its objects
  // (general_pasteboard_host(), permissions_host(), screen_images()).
  PasteboardService& pasteboard() override;
  AccessibilityService& accessibility() override { return accessibility_; }
  WindowServerService& window_server() override { return window_server_; }
  DisplayService& displays() override { return displays_; }
  ScreenImageService& screen_images() override;
  NativeWindowService& native_windows() override { return native_windows_; }
  CapsLockService& caps_lock() override { return caps_lock_; }
  PermissionService& permissions() override;

 private:
  SimInput input_;
  SimLayouts layouts_;
  SimAccessibility accessibility_;
  SimWindowServer window_server_;
  SimDisplays displays_;
  SimNativeWindows native_windows_;
  SimCapsLock caps_lock_;
};

// The desktop in use when it is the simulated one; null otherwise.
SimDesktop* sim_desktop();

// The control surface's answer to a route of the model while another
// desktop is in use: 501 {"error": "simulated desktop only"}.
ControlResponse sim_desktop_refusal();
// The handler, answering sim_desktop_refusal() instead while another
// desktop is in use.
ControlHandler sim_desktop_only(ControlHandler handler);
// The GET /state member, left out while another desktop is in use.
StateContributor sim_desktop_state(StateContributor contributor);

}  // namespace quillon::platform::host

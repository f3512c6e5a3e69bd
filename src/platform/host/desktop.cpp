#include "platform/host/desktop.h"

#include "core/installed.h"
#include "platform/host/caps_lock.h"
#include "platform/host/event_post.h"
#include "platform/host/pasteboard_library.h"
#include "platform/host/sim_desktop.h"

namespace quillon::platform::host {

namespace {

// The simulated desktop made at the first use; set_desktop(nullptr) comes
// back to it. Never destroyed, like the holder.
struct StartDesktop {
  std::shared_ptr<Desktop> operator()() const {
    static auto* start = new std::shared_ptr<Desktop>(std::make_shared<SimDesktop>());
    return *start;
  }
};
using Desktops = core::Installed<Desktop, StartDesktop>;

}  // namespace

Desktop& desktop() { return Desktops::instance().get(); }

std::shared_ptr<Desktop> desktop_shared() { return Desktops::instance().shared(); }

void set_desktop(std::shared_ptr<Desktop> d) { Desktops::instance().set(std::move(d)); }

// --- The host's calls, answered by the desktop in use -----------------------

// Input.
EventTapRef event_tap_create(TapLocation location, TapPlacement placement, TapOptions options, uint64_t mask,
                             TapCallback callback, void* user_info) {
  return desktop().input().tap_create(location, placement, options, mask, std::move(callback), user_info);
}
void event_tap_add_to_run_loop(const EventTapRef& tap, const RunLoopRef& loop) {
  desktop().input().tap_add_to_run_loop(tap, loop);
}
void event_tap_enable(const EventTapRef& tap, bool enable) { desktop().input().tap_enable(tap, enable); }
bool event_tap_is_enabled(const EventTapRef& tap) { return desktop().input().tap_is_enabled(tap); }
void event_tap_invalidate(const EventTapRef& tap) { desktop().input().tap_invalidate(tap); }
void event_taps_set_swallowable_keys(const SwallowableKeys& keys) { desktop().input().set_swallowable_keys(keys); }
uint64_t event_post(TapLocation location, const EventRef& event) { return desktop().input().post(location, event); }
uint64_t event_post_last_ticket() { return desktop().input().post_last_ticket(); }
bool event_wait_processed(uint64_t ticket, std::chrono::milliseconds limit) {
  return desktop().input().wait_processed(ticket, limit);
}
EventSourceRef event_source_create(EventSourceState state) { return desktop().input().source_create(state); }
bool event_source_key_state(EventSourceState state, uint16_t keycode) {
  return desktop().input().source_key_state(state, keycode);
}
bool event_source_button_state(EventSourceState state, uint32_t button) {
  return desktop().input().source_button_state(state, button);
}
Point hid_cursor_location() { return desktop().input().cursor_location(); }

// Keyboard layouts.
InputSourceRef copy_current_keyboard_layout_input_source() { return desktop().layouts().current_input_source(); }
bool keyboard_layout_select(const std::string& id) { return desktop().layouts().select(id); }
uint8_t keyboard_hardware_type() { return desktop().layouts().hardware_type(); }
int32_t uc_key_translate(const KeyLayoutData& layout, uint16_t keycode, uint16_t action, uint32_t modifier_state,
                         uint32_t kbd_type, uint32_t options, uint32_t* dead_key_state, size_t max_len,
                         size_t* actual_len, char16_t* out) {
  return desktop().layouts().key_translate(layout, keycode, action, modifier_state, kbd_type, options,
                                           dead_key_state, max_len, actual_len, out);
}
int keyboard_layout_add_observer(LayoutChangeObserver fn) { return desktop().layouts().add_observer(std::move(fn)); }
void keyboard_layout_remove_observer(int token) { desktop().layouts().remove_observer(token); }

// The clipboard library.
core::Status clipboard_library_open() { return desktop().pasteboard().library_open(); }
core::Result<std::string> clipboard_library_get_text() { return desktop().pasteboard().library_get_text(); }
core::Status clipboard_library_set_text(std::string_view text) { return desktop().pasteboard().library_set_text(text); }

// Accessibility.
int32_t ax_set_system_wide_messaging_timeout(AxElement& element, double seconds) {
  return desktop().accessibility().set_system_wide_messaging_timeout(element, seconds);
}
double ax_system_wide_timeout() { return desktop().accessibility().system_wide_timeout(); }
int32_t ax_copy_attribute_value(const AxElement& element, std::string_view attribute, AxValue& out) {
  return desktop().accessibility().copy_attribute_value(element, attribute, out);
}
int32_t ax_copy_multiple_attribute_values(const AxElement& element, const std::vector<std::string_view>& attributes,
                                          std::vector<AxValue>& out) {
  return desktop().accessibility().copy_multiple_attribute_values(element, attributes, out);
}
int32_t ax_copy_multiple_attribute_values(const AxElement& element, const AxAttributeList& attributes,
                                          std::vector<AxValue>& out) {
  return desktop().accessibility().copy_multiple_attribute_values(element, attributes, out);
}
int32_t ax_set_attribute_value(const AxElement& element, std::string_view attribute, const AxValue& value) {
  return desktop().accessibility().set_attribute_value(element, attribute, value);
}
int32_t ax_copy_parameterized_attribute_value(const AxElement& element, std::string_view attribute,
                                              const AxValue& parameter, AxValue& out) {
  return desktop().accessibility().copy_parameterized_attribute_value(element, attribute, parameter, out);
}
int32_t ax_perform_action(const AxElement& element, std::string_view action) {
  return desktop().accessibility().perform_action(element, action);
}
int32_t ax_get_window(const AxElement& element, int32_t& number) {
  return desktop().accessibility().get_window(element, number);
}

// The window server and the applications.
bool apps_activate(int32_t pid) { return desktop().window_server().activate(pid); }
std::optional<AppSnapshot> apps_frontmost() { return desktop().window_server().frontmost(); }
std::optional<AppSnapshot> apps_by_pid(int32_t pid) { return desktop().window_server().by_pid(pid); }
std::vector<AppSnapshot> apps_list() { return desktop().window_server().list(); }
std::optional<std::vector<uint8_t>> apps_icon_for_file(const std::string& path) {
  return desktop().window_server().icon_for_file(path);
}
int32_t apps_own_pid() { return desktop().window_server().own_pid(); }
bool apps_own_active() { return desktop().window_server().own_active(); }
int apps_add_activation_observer(std::function<void(int32_t pid)> observer) {
  return desktop().window_server().add_activation_observer(std::move(observer));
}
void apps_remove_activation_observer(int id) { desktop().window_server().remove_activation_observer(id); }
std::vector<HostWindowDescription> host_window_list(uint32_t option, int32_t window) {
  return desktop().window_server().window_list(option, window);
}

// Displays.
core::Result<std::vector<uint32_t>> cg_active_display_list(uint32_t max_displays) {
  return desktop().displays().active_display_list(max_displays);
}
HostRect cg_display_bounds(uint32_t id) { return desktop().displays().display_bounds(id); }
std::optional<DisplayMode> cg_display_copy_mode(uint32_t id) { return desktop().displays().display_copy_mode(id); }
uint32_t cg_main_display_id() { return desktop().displays().main_display_id(); }
bool cg_display_is_builtin(uint32_t id) { return desktop().displays().display_is_builtin(id); }
std::string cg_display_uuid_string(uint32_t id) { return desktop().displays().display_uuid_string(id); }
std::vector<ScreenFrames> ns_screens() { return desktop().displays().screens(); }

// Native windows.
std::shared_ptr<NativeWindow> create_native_window(std::string label, const ObjcClass* cls) {
  return desktop().native_windows().create(std::move(label), cls);
}
std::vector<std::shared_ptr<NativeWindow>> native_windows() { return desktop().native_windows().windows(); }

// Caps Lock.
uint32_t io_service_get_matching_service(const std::string& class_name) {
  return desktop().caps_lock().get_matching_service(class_name);
}
int32_t io_service_open(uint32_t service, uint32_t connect_type, uint32_t* connection) {
  return desktop().caps_lock().service_open(service, connect_type, connection);
}
void io_object_release(uint32_t object) { desktop().caps_lock().object_release(object); }
int32_t iohid_get_modifier_lock_state(uint32_t connection, int selector, bool* state) {
  return desktop().caps_lock().get_modifier_lock_state(connection, selector, state);
}
int32_t iohid_set_modifier_lock_state(uint32_t connection, int selector, bool state) {
  return desktop().caps_lock().set_modifier_lock_state(connection, selector, state);
}

}  // namespace quillon::platform::host

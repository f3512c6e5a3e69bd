// The desktop the program runs on, as one interface split by service: input
// (taps, posting, event sources and the HID state), keyboard layouts, the
// pasteboard, Accessibility, the window server and its applications, the
// displays, screen images, the program's native windows, Caps Lock and the
// privacy permissions. The platform layer (src/platform/macos) asks these
// through the host's free functions (event_tap_create, apps_frontmost,
// cg_display_bounds, ...), which forward to the desktop in use, so it never
// knows which desktop answers.
//
// Two desktops implement it: SimDesktop (sim_desktop.h), the in-process
// model every test drives, and a desktop over a real session. The calls and
// types are the macOS-shaped ones of the host's headers; a desktop maps its
// own system onto them. Test hooks and fault injection are not part of the
// interface: they belong to SimDesktop.
//
// `desktop()` answers the one in use (SimDesktop until start-up or a test
// installs another), in the shape of core::env(). Every member may be
// called from any thread unless its header says otherwise.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"
#include "platform/host/accessibility.h"
#include "platform/host/apps.h"
#include "platform/host/displays.h"
#include "platform/host/event.h"
#include "platform/host/event_source.h"
#include "platform/host/event_tap.h"
#include "platform/host/keyboard_layout.h"
#include "platform/host/panels.h"
#include "platform/host/pasteboard_items.h"
#include "platform/host/run_loop.h"
#include "platform/host/screen_images_png.h"
#include "platform/host/window_list.h"

namespace quillon::platform::host {

// Taps, posting, event sources and the HID state (event_tap.h,
// event_post.h, event_source.h). A tap's callback runs on the run loop it
// was added to (run_loop.h, shared by every desktop).
class InputService {
 public:
  virtual ~InputService() = default;

  // CGEventTapCreate: null when refused (no access).
  virtual EventTapRef tap_create(TapLocation location, TapPlacement placement, TapOptions options, uint64_t mask,
                                 TapCallback callback, void* user_info) = 0;
  virtual void tap_add_to_run_loop(const EventTapRef& tap, const RunLoopRef& loop) = 0;
  virtual void tap_enable(const EventTapRef& tap, bool enable) = 0;
  virtual bool tap_is_enabled(const EventTapRef& tap) = 0;
  virtual void tap_invalidate(const EventTapRef& tap) = 0;
  // Which keys the active taps may swallow from now on.
  virtual void set_swallowable_keys(const SwallowableKeys& keys) = 0;

  // CGEventPost: queues the event and answers its ticket (increasing from 1).
  virtual uint64_t post(TapLocation location, const EventRef& event) = 0;
  // The newest ticket handed out (0 before the first).
  virtual uint64_t post_last_ticket() = 0;
  // Waits until every event up to `ticket` was delivered or swallowed; false
  // when that did not happen within `limit`.
  virtual bool wait_processed(uint64_t ticket, std::chrono::milliseconds limit) = 0;

  // CGEventSourceCreate: null when creation fails.
  virtual EventSourceRef source_create(EventSourceState state) = 0;
  // CGEventSourceKeyState / CGEventSourceButtonState.
  virtual bool source_key_state(EventSourceState state, uint16_t keycode) = 0;
  virtual bool source_button_state(EventSourceState state, uint32_t button) = 0;
  // The pointer's location in global display points.
  virtual Point cursor_location() = 0;
};

// Text input sources, key translation and the hardware type
// (keyboard_layout.h). A desktop hands out layout data of its own kind
// (KeyLayoutData) and translates only its own.
class LayoutService {
 public:
  virtual ~LayoutService() = default;
  // TISCopyCurrentKeyboardLayoutInputSource: null when there is none.
  virtual InputSourceRef current_input_source() = 0;
  // TISSelectInputSource by id; false for an unknown id.
  virtual bool select(const std::string& id) = 0;
  // LMGetKbdType.
  virtual uint8_t hardware_type() = 0;
  // UCKeyTranslate (see uc_key_translate).
  virtual int32_t key_translate(const KeyLayoutData& layout, uint16_t keycode, uint16_t action,
                                uint32_t modifier_state, uint32_t kbd_type, uint32_t options,
                                uint32_t* dead_key_state, size_t max_len, size_t* actual_len, char16_t* out) = 0;
  // "Selected keyboard input source changed": a token for the removal.
  virtual int add_observer(LayoutChangeObserver fn) = 0;
  virtual void remove_observer(int token) = 0;
};

// The general pasteboard (NSPasteboard's calls the platform layer makes) and
// the clipboard library's plain-text calls on it (pasteboard_library.h).
class PasteboardService {
 public:
  virtual ~PasteboardService() = default;
  // Whether there is a general pasteboard, and whether the item and array
  // classes a write builds its objects from can be looked up.
  virtual bool available() const = 0;
  virtual bool item_class_available() const = 0;
  virtual bool array_class_available() const = 0;
  virtual int64_t change_count() const = 0;
  // Empties the pasteboard; answers the new change count.
  virtual int64_t clear_contents() = 0;
  // Appends the items; false (nothing written) when refused.
  virtual bool write_objects(std::vector<HostPasteboardItem> items) = 0;
  // Sets data for a type on the first item (creating it); false when refused.
  virtual bool set_data_for_type(std::string_view type, Bytes data) = 0;
  virtual std::vector<HostPasteboardItem> items() const = 0;
  // Every type of every item, in first-occurrence order, no repeats.
  virtual std::vector<std::string> types() const = 0;
  // The data of the first item that has the type.
  virtual std::optional<Bytes> data_for_type(std::string_view type) const = 0;
  // data_for_type as UTF-8; none when absent or not valid UTF-8.
  virtual std::optional<std::string> string_for_type(std::string_view type) const = 0;
  // An NSData from bytes; none when it cannot be made.
  virtual std::optional<Bytes> make_data(const Bytes& bytes) = 0;
  // Called by the platform layer after each operation that touched the pasteboard.
  virtual void after_operation(PasteboardOp op) = 0;

  // The clipboard library: open, the plain text (an error when there is
  // none), and a write of the text as one plain-text item.
  virtual core::Status library_open() = 0;
  virtual core::Result<std::string> library_get_text() = 0;
  virtual core::Status library_set_text(std::string_view text) = 0;
};

// AXUIElement* (accessibility.h): answers are kAxError* codes. Element
// references (AxElement) are plain values, made anywhere.
class AccessibilityService {
 public:
  virtual ~AccessibilityService() = default;
  // The system-wide element's messaging timeout: the default of every
  // element without one of its own.
  virtual int32_t set_system_wide_messaging_timeout(AxElement& element, double seconds) = 0;
  virtual double system_wide_timeout() = 0;
  virtual int32_t copy_attribute_value(const AxElement& element, std::string_view attribute, AxValue& out) = 0;
  virtual int32_t copy_multiple_attribute_values(const AxElement& element,
                                                 const std::vector<std::string_view>& attributes,
                                                 std::vector<AxValue>& out) = 0;
  virtual int32_t copy_multiple_attribute_values(const AxElement& element, const AxAttributeList& attributes,
                                                 std::vector<AxValue>& out) = 0;
  virtual int32_t set_attribute_value(const AxElement& element, std::string_view attribute,
                                      const AxValue& value) = 0;
  virtual int32_t copy_parameterized_attribute_value(const AxElement& element, std::string_view attribute,
                                                     const AxValue& parameter, AxValue& out) = 0;
  virtual int32_t perform_action(const AxElement& element, std::string_view action) = 0;
  // The window number of a window element; kAxErrorIllegalArgument otherwise.
  virtual int32_t get_window(const AxElement& element, int32_t& number) = 0;
};

// The window server's list and the running applications (apps.h,
// window_list.h): NSWorkspace's and CGWindowList's calls.
class WindowServerService {
 public:
  virtual ~WindowServerService() = default;
  // Makes a running application frontmost; false when no such pid runs.
  virtual bool activate(int32_t pid) = 0;
  virtual std::optional<AppSnapshot> frontmost() = 0;
  virtual std::optional<AppSnapshot> by_pid(int32_t pid) = 0;
  virtual std::vector<AppSnapshot> list() = 0;
  // The workspace's icon (PNG) for a file; none when it has none.
  virtual std::optional<std::vector<uint8_t>> icon_for_file(const std::string& path) = 0;
  // The program's own process id, and whether it is the active application.
  virtual int32_t own_pid() = 0;
  virtual bool own_active() = 0;
  // Called with the new frontmost pid on each activation; an id for the removal.
  virtual int add_activation_observer(std::function<void(int32_t pid)> observer) = 0;
  virtual void remove_activation_observer(int id) = 0;
  // CGWindowListCopyWindowInfo (window_list.h).
  virtual std::vector<HostWindowDescription> window_list(uint32_t option, int32_t window) = 0;
};

// CoreGraphics' and NSScreen's display calls (displays.h).
class DisplayService {
 public:
  virtual ~DisplayService() = default;
  virtual core::Result<std::vector<uint32_t>> active_display_list(uint32_t max_displays) = 0;
  // A zero rectangle for an unknown id.
  virtual HostRect display_bounds(uint32_t id) = 0;
  virtual std::optional<DisplayMode> display_copy_mode(uint32_t id) = 0;
  virtual uint32_t main_display_id() = 0;
  virtual bool display_is_builtin(uint32_t id) = 0;
  // Empty when the display has no UUID.
  virtual std::string display_uuid_string(uint32_t id) = 0;
  // Cocoa coordinates: origin at the first screen's bottom-left, y up.
  virtual std::vector<ScreenFrames> screens() = 0;
};

// Where a capture is taken: points relative to the display's top-left corner.
struct CaptureRect {
  double x = 0, y = 0, width = 0, height = 0;
};

// Screen capture (screen_images.h).
class ScreenImageService {
 public:
  virtual ~ScreenImageService() = default;
  // The displays screen capture can see (SCShareableContent's displays).
  virtual core::Result<std::vector<uint32_t>> shareable_display_ids() const = 0;
  // One image of the rectangle, width_px x height_px pixels.
  virtual core::Result<RgbImage> capture(uint32_t display_id, CaptureRect rect, int width_px, int height_px) = 0;
};

// The program's own native windows (panels.h).
class NativeWindowService {
 public:
  virtual ~NativeWindowService() = default;
  // A new window of the class (null: the shell's window class).
  virtual std::shared_ptr<NativeWindow> create(std::string label, const ObjcClass* cls) = 0;
  // The windows that still exist, in creation order.
  virtual std::vector<std::shared_ptr<NativeWindow>> windows() = 0;
};

// The Caps Lock state through IOKit's HID system service (caps_lock.h).
class CapsLockService {
 public:
  virtual ~CapsLockService() = default;
  // 0 when no such service exists.
  virtual uint32_t get_matching_service(const std::string& class_name) = 0;
  virtual int32_t service_open(uint32_t service, uint32_t connect_type, uint32_t* connection) = 0;
  virtual void object_release(uint32_t object) = 0;
  virtual int32_t get_modifier_lock_state(uint32_t connection, int selector, bool* state) = 0;
  virtual int32_t set_modifier_lock_state(uint32_t connection, int selector, bool state) = 0;
};

// Accessibility trust, listen-event access and Secure Event Input (permissions.h).
class PermissionService {
 public:
  virtual ~PermissionService() = default;
  // AXIsProcessTrusted.
  virtual bool ax_is_process_trusted() const = 0;
  // AXIsProcessTrustedWithOptions with the prompt option: shows the prompt
  // while not trusted; answers the trust.
  virtual bool ax_is_process_trusted_with_prompt() = 0;
  // Whether the classes that build the prompt option exist.
  virtual bool prompt_option_classes_available() const = 0;
  // CGPreflightListenEventAccess / CGRequestListenEventAccess.
  virtual bool preflight_listen_event_access() const = 0;
  virtual bool request_listen_event_access() = 0;
  // IsSecureEventInputEnabled.
  virtual bool is_secure_event_input_enabled() const = 0;
};

class Desktop {
 public:
  virtual ~Desktop() = default;
  // A short name for logs and errors ("sim", "x11").
  virtual std::string_view name() const = 0;

  virtual InputService& input() = 0;
  virtual LayoutService& layouts() = 0;
  virtual PasteboardService& pasteboard() = 0;
  virtual AccessibilityService& accessibility() = 0;
  virtual WindowServerService& window_server() = 0;
  virtual DisplayService& displays() = 0;
  virtual ScreenImageService& screen_images() = 0;
  virtual NativeWindowService& native_windows() = 0;
  virtual CapsLockService& caps_lock() = 0;
  virtual PermissionService& permissions() = 0;
};

// The desktop in use: SimDesktop (made at its first use) unless start-up or a
// test installed another.
Desktop& desktop();
// The same, shared.
std::shared_ptr<Desktop> desktop_shared();
// Replaces the process-wide desktop; nullptr puts back the SimDesktop made at
// the first use. A replaced desktop is kept alive, since threads may still
// use it.
void set_desktop(std::shared_ptr<Desktop> d);

// Installs a desktop for the life of a scope and then puts back the one that
// was in use before (tests).
class ScopedDesktop {
 public:
  explicit ScopedDesktop(std::shared_ptr<Desktop> d) : previous_(desktop_shared()) { set_desktop(std::move(d)); }
  ~ScopedDesktop() { set_desktop(std::move(previous_)); }
  ScopedDesktop(const ScopedDesktop&) = delete;
  ScopedDesktop& operator=(const ScopedDesktop&) = delete;

 private:
  std::shared_ptr<Desktop> previous_;
};

}  // namespace quillon::platform::host

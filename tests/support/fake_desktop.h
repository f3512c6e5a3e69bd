// A desktop that is not the simulated one: every call is written down as
// "<service>.<call>" and answers an empty or fixed value, so a test can see
// which desktop a host call reached and what the model's routes do while
// another desktop is in use.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/host/desktop.h"

namespace quillon::platform::host {

class FakeDesktopCalls {
 public:
  void add(std::string call) {
    std::lock_guard g(mu_);
    calls_.push_back(std::move(call));
  }
  std::vector<std::string> calls() const {
    std::lock_guard g(mu_);
    return calls_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> calls_;
};

class FakeDesktop final : public Desktop {
 public:
  // Fixed answers that the model never gives.
  static constexpr uint64_t kTicket = 777;
  static constexpr int32_t kOwnPid = 4242;
  static constexpr uint8_t kHardwareType = 99;
  static constexpr double kTimeout = 1.25;
  static constexpr uint32_t kService = 31337;

  std::string_view name() const override { return "fake"; }
  InputService& input() override { return input_; }
  LayoutService& layouts() override { return layouts_; }
  PasteboardService& pasteboard() override { return pasteboard_; }
  AccessibilityService& accessibility() override { return accessibility_; }
  WindowServerService& window_server() override { return window_server_; }
  DisplayService& displays() override { return displays_; }
  ScreenImageService& screen_images() override { return screen_images_; }
  NativeWindowService& native_windows() override { return native_windows_; }
  CapsLockService& caps_lock() override { return caps_lock_; }
  PermissionService& permissions() override { return permissions_; }

  std::vector<std::string> calls() const { return log_.calls(); }
  // Every set of keys the platform layer told the input service, in order.
  std::vector<SwallowableKeys> swallowable_told() {
    std::lock_guard g(input_.mu);
    return input_.swallowable;
  }

 private:
  struct Input final : InputService {
    explicit Input(FakeDesktopCalls& l) : log(l) {}
    FakeDesktopCalls& log;
    EventTapRef tap_create(TapLocation, TapPlacement, TapOptions, uint64_t, TapCallback, void*) override {
      log.add("input.tap_create");
      return nullptr;
    }
    void tap_add_to_run_loop(const EventTapRef&, const RunLoopRef&) override { log.add("input.tap_add_to_run_loop"); }
    void tap_enable(const EventTapRef&, bool) override { log.add("input.tap_enable"); }
    bool tap_is_enabled(const EventTapRef&) override {
      log.add("input.tap_is_enabled");
      return false;
    }
    void tap_invalidate(const EventTapRef&) override { log.add("input.tap_invalidate"); }
    void set_swallowable_keys(const SwallowableKeys& keys) override {
      log.add("input.set_swallowable_keys");
      std::lock_guard g(mu);
      swallowable.push_back(keys);
    }
    std::mutex mu;
    std::vector<SwallowableKeys> swallowable;
    uint64_t post(TapLocation, const EventRef&) override {
      log.add("input.post");
      return kTicket;
    }
    uint64_t post_last_ticket() override {
      log.add("input.post_last_ticket");
      return kTicket;
    }
    bool wait_processed(uint64_t, std::chrono::milliseconds) override {
      log.add("input.wait_processed");
      return true;
    }
    EventSourceRef source_create(EventSourceState) override {
      log.add("input.source_create");
      return nullptr;
    }
    bool source_key_state(EventSourceState, uint16_t) override {
      log.add("input.source_key_state");
      return false;
    }
    bool source_button_state(EventSourceState, uint32_t) override {
      log.add("input.source_button_state");
      return false;
    }
    Point cursor_location() override {
      log.add("input.cursor_location");
      return {-7, -7};
    }
  };

  struct Layouts final : LayoutService {
    explicit Layouts(FakeDesktopCalls& l) : log(l) {}
    FakeDesktopCalls& log;
    InputSourceRef current_input_source() override {
      log.add("layouts.current_input_source");
      return nullptr;
    }
    bool select(const std::string&) override {
      log.add("layouts.select");
      return false;
    }
    uint8_t hardware_type() override {
      log.add("layouts.hardware_type");
      return kHardwareType;
    }
    int32_t key_translate(const KeyLayoutData&, uint16_t, uint16_t, uint32_t, uint32_t, uint32_t, uint32_t*, size_t,
                          size_t* actual_len, char16_t*) override {
      log.add("layouts.key_translate");
      if (actual_len) *actual_len = 0;
      return 0;
    }
    int add_observer(LayoutChangeObserver) override {
      log.add("layouts.add_observer");
      return 1;
    }
    void remove_observer(int) override { log.add("layouts.remove_observer"); }
  };

  struct Pasteboard final : PasteboardService {
    explicit Pasteboard(FakeDesktopCalls& l) : log(l) {}
    FakeDesktopCalls& log;
    bool available() const override { return true; }
    bool item_class_available() const override { return true; }
    bool array_class_available() const override { return true; }
    int64_t change_count() const override {
      log.add("pasteboard.change_count");
      return 0;
    }
    int64_t clear_contents() override {
      log.add("pasteboard.clear_contents");
      return 0;
    }
    bool write_objects(std::vector<HostPasteboardItem>) override {
      log.add("pasteboard.write_objects");
      return true;
    }
    bool set_data_for_type(std::string_view, Bytes) override {
      log.add("pasteboard.set_data_for_type");
      return true;
    }
    std::vector<HostPasteboardItem> items() const override { return {}; }
    std::vector<std::string> types() const override { return {}; }
    std::optional<Bytes> data_for_type(std::string_view) const override { return std::nullopt; }
    std::optional<std::string> string_for_type(std::string_view) const override {
      log.add("pasteboard.string_for_type");
      return std::nullopt;
    }
    std::optional<Bytes> make_data(const Bytes& bytes) override { return bytes; }
    void after_operation(PasteboardOp) override {}
    core::Status library_open() override {
      log.add("pasteboard.library_open");
      return {};
    }
    core::Result<std::string> library_get_text() override {
      log.add("pasteboard.library_get_text");
      return std::string("fake text");
    }
    core::Status library_set_text(std::string_view) override {
      log.add("pasteboard.library_set_text");
      return {};
    }
  };

  struct Accessibility final : AccessibilityService {
    explicit Accessibility(FakeDesktopCalls& l) : log(l) {}
    FakeDesktopCalls& log;
    int32_t set_system_wide_messaging_timeout(AxElement&, double) override {
      log.add("accessibility.set_system_wide_messaging_timeout");
      return kAxErrorSuccess;
    }
    double system_wide_timeout() override {
      log.add("accessibility.system_wide_timeout");
      return kTimeout;
    }
    int32_t copy_attribute_value(const AxElement&, std::string_view, AxValue&) override {
      log.add("accessibility.copy_attribute_value");
      return kAxErrorNoValue;
    }
    int32_t copy_multiple_attribute_values(const AxElement&, const std::vector<std::string_view>&,
                                           std::vector<AxValue>&) override {
      log.add("accessibility.copy_multiple_attribute_values");
      return kAxErrorNoValue;
    }
    int32_t copy_multiple_attribute_values(const AxElement&, const AxAttributeList&, std::vector<AxValue>&) override {
      log.add("accessibility.copy_multiple_attribute_values(list)");
      return kAxErrorNoValue;
    }
    int32_t set_attribute_value(const AxElement&, std::string_view, const AxValue&) override {
      log.add("accessibility.set_attribute_value");
      return kAxErrorNoValue;
    }
    int32_t copy_parameterized_attribute_value(const AxElement&, std::string_view, const AxValue&, AxValue&) override {
      log.add("accessibility.copy_parameterized_attribute_value");
      return kAxErrorNoValue;
    }
    int32_t perform_action(const AxElement&, std::string_view) override {
      log.add("accessibility.perform_action");
      return kAxErrorNoValue;
    }
    int32_t get_window(const AxElement&, int32_t&) override {
      log.add("accessibility.get_window");
      return kAxErrorIllegalArgument;
    }
  };

  struct WindowServer final : WindowServerService {
    explicit WindowServer(FakeDesktopCalls& l) : log(l) {}
    FakeDesktopCalls& log;
    bool activate(int32_t) override {
      log.add("window_server.activate");
      return false;
    }
    std::optional<AppSnapshot> frontmost() override {
      log.add("window_server.frontmost");
      return std::nullopt;
    }
    std::optional<AppSnapshot> by_pid(int32_t) override {
      log.add("window_server.by_pid");
      return std::nullopt;
    }
    std::vector<AppSnapshot> list() override {
      log.add("window_server.list");
      return {};
    }
    std::optional<std::vector<uint8_t>> icon_for_file(const std::string&) override {
      log.add("window_server.icon_for_file");
      return std::nullopt;
    }
    int32_t own_pid() override {
      log.add("window_server.own_pid");
      return kOwnPid;
    }
    bool own_active() override {
      log.add("window_server.own_active");
      return false;
    }
    int add_activation_observer(std::function<void(int32_t)>) override {
      log.add("window_server.add_activation_observer");
      return 1;
    }
    void remove_activation_observer(int) override { log.add("window_server.remove_activation_observer"); }
    std::vector<HostWindowDescription> window_list(uint32_t, int32_t) override {
      log.add("window_server.window_list");
      return {};
    }
  };

  struct Displays final : DisplayService {
    explicit Displays(FakeDesktopCalls& l) : log(l) {}
    FakeDesktopCalls& log;
    core::Result<std::vector<uint32_t>> active_display_list(uint32_t) override {
      log.add("displays.active_display_list");
      return std::vector<uint32_t>{};
    }
    HostRect display_bounds(uint32_t) override {
      log.add("displays.display_bounds");
      return {1, 2, 3, 4};
    }
    std::optional<DisplayMode> display_copy_mode(uint32_t) override {
      log.add("displays.display_copy_mode");
      return std::nullopt;
    }
    uint32_t main_display_id() override {
      log.add("displays.main_display_id");
      return 0;
    }
    bool display_is_builtin(uint32_t) override {
      log.add("displays.display_is_builtin");
      return false;
    }
    std::string display_uuid_string(uint32_t) override {
      log.add("displays.display_uuid_string");
      return {};
    }
    std::vector<ScreenFrames> screens() override {
      log.add("displays.screens");
      return {};
    }
  };

  struct ScreenImages final : ScreenImageService {
    explicit ScreenImages(FakeDesktopCalls& l) : log(l) {}
    FakeDesktopCalls& log;
    core::Result<std::vector<uint32_t>> shareable_display_ids() const override {
      log.add("screen_images.shareable_display_ids");
      return std::vector<uint32_t>{};
    }
    core::Result<RgbImage> capture(uint32_t, CaptureRect, int, int) override {
      log.add("screen_images.capture");
      return core::err("no capture");
    }
  };

  struct NativeWindows final : NativeWindowService {
    explicit NativeWindows(FakeDesktopCalls& l) : log(l) {}
    FakeDesktopCalls& log;
    std::shared_ptr<NativeWindow> create(std::string, const ObjcClass*) override {
      log.add("native_windows.create");
      return nullptr;
    }
    std::vector<std::shared_ptr<NativeWindow>> windows() override {
      log.add("native_windows.windows");
      return {};
    }
  };

  struct CapsLock final : CapsLockService {
    explicit CapsLock(FakeDesktopCalls& l) : log(l) {}
    FakeDesktopCalls& log;
    uint32_t get_matching_service(const std::string&) override {
      log.add("caps_lock.get_matching_service");
      return kService;
    }
    int32_t service_open(uint32_t, uint32_t, uint32_t*) override {
      log.add("caps_lock.service_open");
      return 0;
    }
    void object_release(uint32_t) override { log.add("caps_lock.object_release"); }
    int32_t get_modifier_lock_state(uint32_t, int, bool*) override {
      log.add("caps_lock.get_modifier_lock_state");
      return 0;
    }
    int32_t set_modifier_lock_state(uint32_t, int, bool) override {
      log.add("caps_lock.set_modifier_lock_state");
      return 0;
    }
  };

  struct Permissions final : PermissionService {
    explicit Permissions(FakeDesktopCalls& l) : log(l) {}
    FakeDesktopCalls& log;
    bool ax_is_process_trusted() const override {
      log.add("permissions.ax_is_process_trusted");
      return false;
    }
    bool ax_is_process_trusted_with_prompt() override { return false; }
    bool prompt_option_classes_available() const override { return true; }
    bool preflight_listen_event_access() const override { return false; }
    bool request_listen_event_access() override { return false; }
    bool is_secure_event_input_enabled() const override { return false; }
  };

  mutable FakeDesktopCalls log_;
  Input input_{log_};
  Layouts layouts_{log_};
  Pasteboard pasteboard_{log_};
  Accessibility accessibility_{log_};
  WindowServer window_server_{log_};
  Displays displays_{log_};
  ScreenImages screen_images_{log_};
  NativeWindows native_windows_{log_};
  CapsLock caps_lock_{log_};
  Permissions permissions_{log_};
};

}  // namespace quillon::platform::host

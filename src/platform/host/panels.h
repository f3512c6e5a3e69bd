// The host's native windows (NSWindow objects): each has a class in the
// object runtime that can be changed at run time, and the flags the overlay
// panel code sets: style mask, level, collection behaviour, hides-on-deactivate,
// sharing type, floating-panel, becomes-key-only-if-needed, ignores-mouse,
// activation prevention, visibility and key status. Every window gets a serial
// number that is never reused, unlike its address, and a window number in the
// window server's list (apart from the simulated applications' numbers); its
// frame (points) is the one the application shell last gave it.
//
// The real system requires the main thread for these calls; the host guards
// each window with its own lock so tests can read the state from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/panels_objc_runtime.h"

namespace quillon::platform::host {

inline constexpr uint64_t kStyleTitled = 1;
inline constexpr uint64_t kStyleNonactivatingPanel = 128;
inline constexpr int kSharingReadOnly = 1;
inline constexpr int kSharingNone = 0;

// The program's own windows are numbered from here, above any number the
// simulated applications' windows reach.
inline constexpr int32_t kOwnWindowNumberBase = 1000000;

struct NativeWindowState {
  const ObjcClass* cls = nullptr;
  uint64_t style_mask = kStyleTitled;
  int64_t level = 0;
  uint64_t collection_behavior = 0;
  bool hides_on_deactivate = false;
  int sharing_type = kSharingReadOnly;
  bool floating_panel = false;
  bool becomes_key_only_if_needed = false;
  bool ignores_mouse_events = false;
  bool prevents_activation = false;
  bool visible = false;
  bool key = false;
  // How often the window was brought to the front (any ordering call).
  int front_orders = 0;
  // Whether showing it activated the application (an ordinary window does).
  int app_activations = 0;
  // The frame in points (x, y, width, height), as the shell set it.
  double x = 0, y = 0, width = 0, height = 0;
};

class NativeWindow {
 public:
  NativeWindow(uint64_t serial, std::string label, const ObjcClass* cls);

  uint64_t serial() const { return serial_; }
  // The number the window server lists it under.
  int32_t window_number() const { return kOwnWindowNumberBase + static_cast<int32_t>(serial_ % 1000000000u); }
  const std::string& label() const { return label_; }
  NativeWindowState state() const;

  // object_getClass / object_setClass.
  const ObjcClass* object_class() const;
  void object_set_class(const ObjcClass* cls);
  bool responds_to(std::string_view selector) const;

  void set_style_mask(uint64_t mask);
  uint64_t style_mask() const;
  void set_prevents_activation(bool on);  // _setPreventsActivation:
  void set_level(int64_t level);
  void set_collection_behavior(uint64_t behavior);
  void set_hides_on_deactivate(bool on);
  void set_sharing_type(int type);
  void set_floating_panel(bool on);
  void set_becomes_key_only_if_needed(bool on);
  void set_ignores_mouse_events(bool on);
  // orderFrontRegardless: visible, not key, no activation.
  void order_front_regardless();
  // makeKeyAndOrderFront: visible and key when the class can become key.
  void make_key_and_order_front();
  void order_out();
  // An ordinary show by the application shell (activates the application unless the
  // window prevents activation).
  void shell_show_and_focus();
  // The shell moved or resized the window (points).
  void set_frame(double x, double y, double width, double height);

 private:
  const uint64_t serial_;
  const std::string label_;
  mutable std::mutex mu_;
  NativeWindowState s_;
};

// A new window of the given class (default: the shell's window class).
std::shared_ptr<NativeWindow> create_native_window(std::string label, const ObjcClass* cls = nullptr);
// The program's windows that still exist, in creation order.
std::vector<std::shared_ptr<NativeWindow>> native_windows();

}  // namespace quillon::platform::host

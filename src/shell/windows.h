// The shell's windows: objects by label whose state the shell keeps (page,
// title, size, position, visibility, focus, level, click-through). Each has a
// native window of the host, which the overlay panel code converts and orders;
// visibility, level and click-through are read from it. A window's page is
// "<base>/<page>?label=<label>", served from the embedded front end.
//
// Any thread may call these; each window guards its own state, the registry
// has its own lock, and neither is held while a handler runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace quillon::platform::host {
class NativeWindow;
}

namespace quillon::shell {

class App;

// What the window builder is asked for. Sizes and positions are logical
// points; the shell's displays have a scale factor of 1 unless told otherwise.
struct WindowBuildSpec {
  std::string label;
  std::string page;  // application-relative, e.g. "radial-menu.html"
  std::string title;
  double width = 800, height = 600;
  bool resizable = false;
  bool visible = false;
  bool always_on_top = false;
  bool decorations = false;
  bool transparent = false;
  bool focus = false;
  bool shadow = false;
  bool centred = false;
  bool maximized = false;
  std::optional<std::pair<double, double>> position;
  std::optional<std::pair<double, double>> min_size;
};

struct WindowFrame {
  int32_t x = 0, y = 0, width = 0, height = 0;  // physical pixels
};

class Window {
 public:
  Window(WindowBuildSpec spec, std::shared_ptr<platform::host::NativeWindow> native, WindowFrame frame);

  const std::string& label() const { return spec_.label; }
  const WindowBuildSpec& spec() const { return spec_; }
  // The page's path with its label query: "/remember-flash.html?label=remember-flash".
  std::string page_path() const;
  std::shared_ptr<platform::host::NativeWindow> native() const { return native_; }
  // The window server's number of its native window.
  int32_t number() const;

  bool visible() const;
  bool focused() const;
  bool minimized() const;
  bool always_on_top() const;
  bool click_through() const;
  double scale_factor() const { return 1.0; }
  WindowFrame frame() const;

  void show();
  void hide();
  void set_focus();
  void minimize();
  void unminimize();
  void set_position(int32_t x, int32_t y);
  void set_size(int32_t width, int32_t height);
  void set_always_on_top(bool on);
  void set_ignore_cursor_events(bool on);
  void set_icon(std::vector<uint8_t> png);
  std::vector<uint8_t> icon() const;

  // The close button: runs the close handler, which may refuse the close
  // (returns true to prevent it). An unrefused close hides and destroys the
  // window.
  // Runs when the window loses the focus (another window took it, or it was
  // hidden or minimized while focused); on the thread that moved the focus.
  void on_focus_lost(std::function<void()> handler);
  void focus_lost();

  using CloseHandler = std::function<bool(Window&)>;
  void on_close_requested(CloseHandler handler);
  void request_close();

 private:
  const WindowBuildSpec spec_;
  const std::shared_ptr<platform::host::NativeWindow> native_;
  mutable std::mutex mu_;
  WindowFrame frame_;
  bool minimized_ = false;
  bool always_on_top_ = false;
  std::vector<uint8_t> icon_;
  CloseHandler close_handler_;
  std::function<void()> focus_lost_;
};

// The open window with this label, or null.
std::shared_ptr<Window> window_find(const std::string& label);
// Builds and registers a window. Fails when the label is empty or taken.
core::Result<std::shared_ptr<Window>> window_build(const WindowBuildSpec& spec);
// Every open window, in creation order.
std::vector<std::shared_ptr<Window>> windows_list();
// Closes and forgets a window (no close handler runs).
void window_destroy(const std::string& label);
// The label of the focused window, if any.
std::optional<std::string> focused_window_label();
// The open window whose native window has this window number, or null.
std::shared_ptr<Window> window_by_number(int32_t number);

// Creates the windows the application configuration declares (those with
// `create` set) and returns the first error.
core::Status windows_create_declared(const App& app);

// The desktop the shell places windows on, in physical pixels.
inline constexpr int32_t kDesktopWidth = 1920;
inline constexpr int32_t kDesktopHeight = 1080;

}  // namespace quillon::shell

// The host's window server list (CGWindowListCopyWindowInfo): every window of
// the simulated applications, front to back, plus extra windows a test adds in
// front of them (the Dock, overlays, odd layers or alphas), and the program's
// own visible windows (their level as the layer), in front while the program
// is the active application and behind the applications' otherwise.
// Minimised windows are off screen. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/displays.h"

namespace quillon::platform::host {

inline constexpr uint32_t kWindowListOnScreenOnly = 1;
inline constexpr uint32_t kWindowListIncludingWindow = 8;
inline constexpr uint32_t kWindowListExcludeDesktopElements = 16;

// One window description; an absent field is a key the dictionary lacks.
struct HostWindowDescription {
  std::optional<int32_t> number;
  std::optional<int32_t> owner_pid;
  std::optional<std::string> owner_name;
  std::optional<int32_t> layer = 0;
  std::optional<double> alpha = 1.0;
  std::optional<HostRect> bounds;
  bool onscreen = true;
  bool desktop_element = false;
};

// The descriptions for the option: 8 gives only `window`; 1 drops off-screen
// windows; 16 drops desktop elements.
std::vector<HostWindowDescription> host_window_list(uint32_t option, int32_t window);

// Tests: windows placed in front of the applications' windows.
void window_list_add_extra(HostWindowDescription description);
void window_list_clear_extras();

}  // namespace quillon::platform::host

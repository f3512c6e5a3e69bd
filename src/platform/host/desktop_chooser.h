// Which desktop the program runs on. QUILLON_DESKTOP names it ("sim" or
// "x11"); without it the program runs on the X session when DISPLAY is set,
// no control server is asked for (QUILLON_HOST_CONTROL) and the X11 desktop
// is one to pick by default, else on the simulated desktop. A desktop the build lacks, one that fails to start and
// an unknown name are each an error line, and the simulated desktop runs.
//
// The simulated desktop is always there; the others are the makers that the
// wiring hands in (lib::desktop_makers).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "platform/host/desktop.h"

namespace quillon::platform::host {

inline constexpr char kSimDesktopName[] = "sim";
inline constexpr char kX11DesktopName[] = "x11";

// A desktop the build has besides the simulated one. Making it may fail (no
// X server to connect to); the error says why.
struct DesktopMaker {
  std::string name;
  std::function<core::Result<std::shared_ptr<Desktop>>()> make;
  // Whether an X session picks it without QUILLON_DESKTOP naming it. A
  // desktop that hears keys but cannot yet deliver text stays off by
  // default: a trigger's keys would be deleted with nothing pasted.
  bool by_default = true;
};

// What the choice reads of the process's environment.
struct DesktopAsk {
  std::optional<std::string> desktop;  // QUILLON_DESKTOP, when set and not empty
  bool display = false;                // DISPLAY is set and not empty
  bool control = false;                // QUILLON_HOST_CONTROL is set and not empty
};

struct DesktopChoice {
  std::string name;                  // the desktop that runs
  std::shared_ptr<Desktop> desktop;  // null for the simulated one (the one in use from the start)
  std::optional<std::string> error;  // why the one asked for does not run
};

DesktopChoice choose_desktop(const std::vector<DesktopMaker>& makers, const DesktopAsk& ask);

}  // namespace quillon::platform::host

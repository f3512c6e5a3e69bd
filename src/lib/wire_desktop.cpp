#include "core/console.h"
#include "core/env.h"
#include "lib/wiring.h"
#include "platform/host/desktop.h"
#include "platform/host/desktop_chooser.h"
#include "platform/x11/x11_desktop.h"

namespace quillon::lib {

std::vector<platform::host::DesktopMaker> desktop_makers() {
  // Each desktop module built into the program adds its maker here.
  // The X11 desktop hears and swallows keys but has no pasteboard yet, so an
  // X session runs it only when QUILLON_DESKTOP=x11 asks for it.
  return {{platform::host::kX11DesktopName,
           [] { return platform::x11::make_x11_desktop(core::env().variable_text("DISPLAY").value_or("")); },
           /*by_default=*/false}};
}

void wire_desktop() {
  core::Env& e = core::env();
  platform::host::DesktopAsk ask{.desktop = e.variable_text("QUILLON_DESKTOP"),
                                 .display = e.variable_text("DISPLAY").has_value(),
                                 .control = e.variable_text("QUILLON_HOST_CONTROL").has_value()};
  platform::host::DesktopChoice choice = platform::host::choose_desktop(desktop_makers(), ask);
  if (choice.error) core::print_err("[Host] {}", *choice.error);
  if (!choice.desktop) return;
  platform::host::set_desktop(std::move(choice.desktop));
  core::print_out("[Host] running on the {} desktop", choice.name);
}

}  // namespace quillon::lib

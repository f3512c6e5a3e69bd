#include "platform/host/desktop_chooser.h"

#include <algorithm>
#include <string_view>

namespace quillon::platform::host {

namespace {

constexpr std::string_view kFallback = "; running on the simulated desktop";

DesktopChoice simulated(std::optional<std::string> error = std::nullopt) {
  return {kSimDesktopName, nullptr, std::move(error)};
}

}  // namespace

DesktopChoice choose_desktop(const std::vector<DesktopMaker>& makers, const DesktopAsk& ask) {
  const bool asked = ask.desktop.has_value();
  const bool x11_by_default = std::any_of(makers.begin(), makers.end(), [](const DesktopMaker& m) {
    return m.name == kX11DesktopName && m.by_default;
  });
  const std::string wanted =
      asked ? *ask.desktop : (ask.display && !ask.control && x11_by_default ? kX11DesktopName : kSimDesktopName);
  if (wanted == kSimDesktopName) return simulated();
  for (const DesktopMaker& maker : makers) {
    if (maker.name != wanted || !maker.make) continue;
    auto made = maker.make();
    if (!made) return simulated("the " + wanted + " desktop failed to start: " + made.error() + std::string(kFallback));
    if (!*made) return simulated("the " + wanted + " desktop failed to start" + std::string(kFallback));
    return {wanted, std::move(*made), std::nullopt};
  }
  if (wanted != kX11DesktopName)
    return simulated("unknown QUILLON_DESKTOP '" + wanted + "' (sim or x11)" + std::string(kFallback));
  // A build without the X11 desktop runs the model quietly unless it was asked for by name.
  if (!asked) return simulated();
  return simulated("QUILLON_DESKTOP=x11: this build has no X11 desktop" + std::string(kFallback));
}

}  // namespace quillon::platform::host

#include "templates/capture_clipboard.h"

#include "platform/macos/pasteboard/pasteboard_access.h"

namespace quillon::templates {

core::Result<nlohmann::ordered_json> cmd_capture_clipboard() {
  auto data = platform::macos::pasteboard_read_items();
  auto flavour = [](const std::optional<std::string>& v) { return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr); };
  nlohmann::ordered_json out;
  out["plainText"] = flavour(data.p);
  out["html"] = flavour(data.h);
  out["rtf"] = flavour(data.r);
  out["image"] = nullptr;
  return out;
}

}  // namespace quillon::templates

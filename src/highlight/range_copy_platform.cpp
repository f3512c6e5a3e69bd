// The range copy's ports on this platform: the general pasteboard, synthetic
// clicks and Command-C, the text-acquisition lock.
#include "core/clock.h"
#include "highlight/range_copy.h"
#include "platform/macos/ax/window_actions.h"
#include "platform/macos/inject/inject_post_input.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/pasteboard/clipboard_write.h"
#include "platform/macos/pasteboard/pasteboard_access.h"
#include "platform/macos/pointer/mouse_clicks.h"
#include "platform/macos/screen/displays.h"
#include "platform/macos/tap/key_codes.h"
#include "platform/macos/textacq/text_acquisition.h"

namespace quillon::highlight {

namespace mac = platform::macos;

RangeCopyPorts range_copy_platform_ports() {
  RangeCopyPorts p;
  p.lock = [] { return mac::textacq_lock(); };
  p.snapshot = [] { return mac::pasteboard_read_items(); };
  p.restore = [](const clipboard::ClipboardData& d) -> core::Status {
    if (!d.raw_items || d.raw_items->empty()) return mac::pasteboard_write_items({});
    return mac::clipboard_write_data(d);
  };
  p.clear = [] { (void)mac::pasteboard_write_items({}); };
  p.write_text = [](const std::string& text) {
    clipboard::ClipboardData d;
    d.p = text;
    return mac::clipboard_write_data(d);
  };
  p.read_text = [] { return mac::pasteboard_string_for_type(mac::kTypePlainText); };
  p.change_count = [] { return mac::pasteboard_change_count(); };
  p.click = [](uint64_t flags, int32_t x, int32_t y) {
    auto [px, py] = mac::pixels_to_points(x, y);
    return mac::mouse_click_at_point(flags, px, py);
  };
  p.begin_input = []() -> std::function<void()> {
    auto scope = std::make_shared<mac::SyntheticInputScope>();
    const auto back = mac::cursor_location_points();
    return [scope, back] {
      mac::mouse_move_to(back.first, back.second);
      scope->release();
    };
  };
  p.command_c = [] {
    mac::SyntheticInputScope raised;
    return mac::mac_key_tap_repeat(mac::kKeyCodeC, mac::kFlagMaskCommand, 1);
  };
  p.sleep = [](std::chrono::milliseconds d) { core::clock().sleep_for(d); };
  return p;
}

std::optional<std::string> highlight_copy_span(const ScopeWord& a, const ScopeWord& b,
                                               const std::vector<ScopeWord>& words) {
  return range_copy(range_copy_platform_ports(), a, b, words);
}

}  // namespace quillon::highlight

// The completion popup's own state beside the pointer state of the platform
// layer (popup_hover_state.h: placed flag, origin, hit and row rectangles):
// the scale and width last applied, the tallest content height the page
// reported, the panel's click-through state, the application the popup was
// shown over, and the pick context a pick command takes. `smart_complete_hide`
// resets all of it and closes the popup; every mode that takes the keyboard,
// the pick threads and the popup's commands call it.
// Any thread: atomics, and the pick context behind its own lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace quillon::smart_complete {

inline constexpr char kPopupLabel[] = "popup";

struct PopupGlobals {
  std::atomic<int32_t> scale_milli{1000};
  std::atomic<int32_t> width{0};            // points; the size is set only when it changes
  std::atomic<int32_t> reported_height{0};  // points; raised by popup_update_hit_rects
  std::atomic<uint8_t> mouse_state{0};      // 0 not set, 1 click-through, 2 clickable
  std::atomic<int32_t> target_pid{0};
};
PopupGlobals& popup_globals();

// The caret line the popup was opened on, when an acquisition captured it.
struct LineRange {
  std::string kind;  // "edit" or "JAB"
  int64_t start = 0, end = 0;
};

// What a pick command takes from the popup's opening: whether the popup was
// opened on acquired text (pending), whether that text spanned lines, and
// the captured line range.
struct PopupContext {
  bool pending = false;
  bool multiline = false;
  std::optional<LineRange> range;
};

void smart_complete_context_store(PopupContext context);
// Reads and empties the context in one step.
PopupContext smart_complete_context_take();

// Clickable (true) or click-through; nothing when the state is already that.
void popup_ignore_mouse_set(bool hit);

// Closes the popup: resets the placement, hover and hit state, emits
// "hide-SmartComplete", lowers the router's popup-visible flag, and orders
// the panel out click-through on the main thread.
void smart_complete_hide();

// Whether the popup is placed on screen: set by the placement, cleared by
// the hide and the pick commands. Escape and clicks leave a placed popup
// alone for other features.
bool popup_placed();

// The router's popup-visible flag (null before the listener started).
std::atomic<bool>* popup_visible_flag();

}  // namespace quillon::smart_complete

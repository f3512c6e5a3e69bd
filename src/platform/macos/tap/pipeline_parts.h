// What the tap's dispatch worker and the layout loader use of the input
// pipeline and the shell, which are built above this layer: handed over by
// the start-up wiring (pipeline_connect, src/lib/wire_platform.cpp) before
// the dispatch worker starts. Every member is required;
// pipeline_parts_missing() names the empty ones, and start-up logs each at
// ERROR. An empty member does nothing (key_buffer_read answers the empty
// text), so tests may connect only what they watch.
// Any thread; the parts are replaced as a whole (start-up, tests).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/host/event_tap.h"

namespace quillon::platform::macos {

struct PipelineParts {
  // Makes the completion popup clickable (true) or click-through (false).
  std::function<void(bool)> popup_ignore_mouse_set;
  // A copy of the typed-key buffer's text.
  std::function<std::string()> key_buffer_read;
  // Shows or updates the "capslock-indicator" window.
  std::function<void()> capslock_indicator_show;
  // Empties the pipeline's character-to-key cache (after a layout change).
  std::function<void()> char_key_cache_clear;
  // The application shell's emit of an event to one window.
  std::function<void(std::string_view label, std::string_view event, const nlohmann::ordered_json& payload)>
      emit_to_window;
  // The pointer throttle: puts the pointer speed back to its saved baseline
  // (the end of the emergency release of synthetic modifiers).
  std::function<void()> mouse_throttle_force_restore;
  // The keys the router may swallow now (swallowable_keys.h).
  std::function<host::SwallowableKeys()> swallowable_keys;
};

void pipeline_connect(PipelineParts parts);
// The connected parts (empty members before pipeline_connect).
const PipelineParts& pipeline_parts();
std::vector<std::string> pipeline_parts_missing();

}  // namespace quillon::platform::macos

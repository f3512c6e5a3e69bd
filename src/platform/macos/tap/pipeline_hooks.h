// Call points into the input pipeline, which is built above this layer (it
// depends on it). Start-up installs them once, before the dispatch worker
// starts, with the pipeline's functions; a call point the pipeline has not
// filled does nothing (and key_buffer_read answers the empty text). Read from
// the dispatch worker and the layout loader.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quillon::platform::macos {

struct PipelineHooks {
  // Makes the completion popup clickable (true) or click-through (false).
  std::function<void(bool)> popup_ignore_mouse_set;
  // A copy of the typed-key buffer's text.
  std::function<std::string()> key_buffer_read;
  // Shows or updates the "capslock-indicator" window.
  std::function<void()> capslock_indicator_show;
  // Empties the pipeline's character-to-key cache (after a layout change).
  std::function<void()> char_key_cache_clear;
  // The application shell's emit of an event to one window.
  std::function<void(std::string_view label, std::string_view event, const nlohmann::json& payload)>
      emit_to_window;
  // Pointer control: restores the pointer speed from its saved baseline.
  std::function<void()> mouse_throttle_force_restore;
};

// Installs the hooks; only the first call counts.
void pipeline_hooks_install(PipelineHooks hooks);
const PipelineHooks& pipeline_hooks();

}  // namespace quillon::platform::macos

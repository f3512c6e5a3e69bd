// Windows by label: the one function that returns a window and creates it from
// the window table when it does not exist yet (handing the focus back to the
// application in front through the window parts when the window does not
// take it), the readiness handshake with the page ("window-ready") and the
// command overlay's paint acknowledgement ("layer-painted"). Any thread may call these. Creations are serialised by
// one process-wide lock; readiness is one lock-guarded set of labels with a
// condition variable, waited on through core::clock().
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/result.h"
#include "shell/windows.h"

namespace quillon::shell {
class App;
}

namespace quillon::windows {

using WindowPtr = std::shared_ptr<shell::Window>;

inline constexpr std::chrono::milliseconds kReadyWait{2500};
inline constexpr std::chrono::milliseconds kSettleDelay{300};

core::Result<WindowPtr> window_get_or_create(shell::App& app, const std::string& label);
// As window_get_or_create; a window this call created is returned after 300 ms.
core::Result<WindowPtr> window_get_or_create_settled(shell::App& app, const std::string& label);
// As window_get_or_create, then waits at most 2500 ms for "window-ready".
core::Result<WindowPtr> window_ensure_ready(shell::App& app, const std::string& label);

// window_ensure_ready with its outcome: ready is false after a time-out.
struct EnsureReadyOutcome {
  WindowPtr window;
  bool ready = false;
};
core::Result<EnsureReadyOutcome> window_ensure_ready_outcome(shell::App& app, const std::string& label);

// Listeners of the page events, installed by the start-up routine. A payload
// that does not parse is ignored.
void on_window_ready(const nlohmann::json& payload);
void on_layer_painted(const nlohmann::json& payload);
// The generation a "layer-painted" payload {gen} carries: an unsigned
// integer, or none.
std::optional<uint64_t> layer_painted_generation(const nlohmann::json& payload);

// Whether the label has announced "window-ready"; removing a label is for the
// user-switch cleanup, which destroys that window.
bool window_ready_contains(const std::string& label);
void window_ready_remove(const std::string& label);

// The next label of the open windows that is neither "main" nor "popup".
template <typename It>
std::optional<std::string> window_label_not_main_or_popup(It& it, It end) {
  for (; it != end; ++it) {
    const std::string& l = *it;
    if (l != "main" && l != "popup") {
      ++it;
      return l;
    }
  }
  return std::nullopt;
}

}  // namespace quillon::windows

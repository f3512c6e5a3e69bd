// Highlight as a modal mode ("highlight" in the mode registry, a layer that
// owns the keyboard), built on the program's ports: the overlays, the shared
// screen-text scope, recognition, the other modes by name, the pasteboard.
// The router's steps reach the registered mode by its name.
#pragma once

#include <functional>
#include <memory>

#include "highlight/highlight.h"
#include "keyboard/modal_mode.h"
#include "keyboard/route_steps.h"

namespace quillon::highlight {

class HighlightModalMode : public keyboard::ModalMode {
 public:
  explicit HighlightModalMode(HighlightPorts ports) : mode_(std::move(ports)) {}
  std::string_view name() const override { return "highlight"; }
  Kind kind() const override { return Kind::Layer; }
  bool active() const override { return mode_.active(); }
  bool takes_text() const override { return mode_.takes_text(); }
  bool type_char(platform::macos::Key key, const std::optional<std::string>& ch, bool shift) override;
  bool hold_released(platform::macos::Key key) override;
  void enter(std::string_view invoker) override;
  // The layer engine and the other modes leave highlight with its invoker.
  void exit() override;

  Highlight& mode() { return mode_; }
  // The "hold" trigger's key, recorded at its press.
  void hold_set(platform::macos::Key key);
  void hold_clear();
  // A Space pressed with no other key before its release is a tap.
  std::atomic<bool> space_alone{false};

 private:
  Highlight mode_;
  std::mutex hold_mu_;
  std::optional<platform::macos::Key> hold_;
};

// What highlight asks of other modes, handed over by the wiring.
struct HighlightLinks {
  // Modal editing, still up below highlight, reads the screen again once
  // highlight's last operation ended (its words and highlights follow).
  std::function<void()> madness_refresh;
};

// The mode on the program's ports.
std::shared_ptr<keyboard::ModalMode> highlight_modal_mode(HighlightLinks links);
// The registered mode, or null.
HighlightModalMode* highlight_registered();

// Router steps. Key down: the shortcut enters ("hold": while held) or
// toggles the mode; while it is active every key goes to it (Escape leaves),
// Space is held for label picks and a lone Space tap accepts a single match.
keyboard::Verdict highlight_trigger(keyboard::KeyCtx& c);
keyboard::Verdict highlight_keys_down(keyboard::KeyCtx& c);
keyboard::Verdict highlight_keys_up(keyboard::KeyCtx& c);

// Settings turned highlight off.
void highlight_force_exit();
// A command overlay announced itself.
void highlight_overlay_ready(const std::string& label);
// The chord's target: enter (a chord never toggles off).
void highlight_enter_job();

}  // namespace quillon::highlight

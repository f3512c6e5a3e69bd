#include "windows/window_table.h"

namespace quillon::windows {

namespace {

struct Style {
  bool transparent = true;
  bool takes_focus = false;
  bool shadow = false;
  bool centred = false;
  std::optional<std::pair<double, double>> position{};
  bool maximized = false;
};

constexpr Style kOverlay{};
Style centred_overlay() { return Style{.centred = true}; }
Style opaque_window() { return Style{.transparent = false, .shadow = true, .centred = true}; }
// A transparent window over the whole screen, at its origin.
Style screen(Style s = {}) {
  s.position = std::pair{0.0, 0.0};
  return s;
}
Style focused_overlay() { return Style{.takes_focus = true}; }

LazyWindowSpec row(const char* label, const char* page, const char* title, double w, double h, const Style& s) {
  return LazyWindowSpec{label, page, title, w, h, s.transparent, s.takes_focus, s.shadow, s.centred, s.position, s.maximized};
}

std::vector<LazyWindowSpec> build() {
  std::vector<LazyWindowSpec> t;
  t.push_back(row("main", "index.html", "Zorva Quillon", 1000, 700, opaque_window()));
  t.push_back(row("genius-builder", "genius-builder.html", "Genius Builder", 650, 500, centred_overlay()));
  t.push_back(row("context-menu", "context-menu.html", "Context Menu", 400, 600, kOverlay));
  t.push_back(row("parser", "parser.html", "Parser", 850, 550, opaque_window()));
  t.push_back(row("holy-parser-picker", "holy-parser-picker.html", "", 320, 190, centred_overlay()));
  t.push_back(row("ocr-selection", "ocr-selection.html", "", 1920, 1080, screen({.takes_focus = true})));
  Style paster = kOverlay;
  paster.position = std::pair{100.0, 100.0};
  t.push_back(row("image-paster-overlay", "image-paster-overlay.html", "", 300, 80, paster));
  t.push_back(row("remember-flash", "remember-flash.html", "", 48, 48, kOverlay));
  t.push_back(row("remember-viewer", "remember-viewer.html", "", 600, 400, kOverlay));
  t.push_back(row("accountability-check", "accountability-check.html", "", 1920, 1080,
                  screen({.takes_focus = true, .maximized = true})));
  t.push_back(row("workspace-snap-overlay", "workspace-snap-overlay.html", "", 1920, 1080, screen()));
  t.push_back(row("focus-block-screen", "focus-block-screen.html", "", 1920, 1080,
                  screen({.takes_focus = true, .maximized = true})));
  t.push_back(row("mouse-keys-overlay", "mouse-keys-overlay.html", "", 1920, 1080, screen()));
  t.push_back(row("element-hints-overlay", "element-hints-overlay.html", "", 800, 600, kOverlay));
  t.push_back(row("window-picker", "window-picker.html", "", 520, 560, centred_overlay()));
  for (const char* l : {"window-picker-numbers", "window-picker-numbers-0", "window-picker-numbers-1",
                        "window-picker-numbers-2", "window-picker-numbers-3"})
    t.push_back(row(l, "window-picker-numbers.html", "", 800, 600, kOverlay));
  t.push_back(row("workspace-picker", "workspace-picker.html", "", 520, 680, centred_overlay()));
  t.push_back(row("app-picker", "app-picker.html", "", 640, 560, centred_overlay()));
  t.push_back(row("radial-menu", "radial-menu.html", "", 400, 400, kOverlay));
  t.push_back(row("mouse-menu", "mouse-menu.html", "", 400, 400, kOverlay));
  t.push_back(row("gesture-trail", "gesture-trail.html", "", 1920, 1080, screen()));
  t.push_back(row("modifier-overlay", "modifier-overlay.html", "", 280, 28, kOverlay));
  t.push_back(row("halfqwerty-tint", "halfqwerty-tint.html", "", 400, 5, kOverlay));
  t.push_back(row("halfqwerty-indicator", "halfqwerty-indicator.html", "", 18, 16, kOverlay));
  t.push_back(row("capslock-indicator", "capslock-indicator.html", "", 38, 23, kOverlay));
  t.push_back(row("newline-indicator", "newline-indicator.html", "", 18, 16, kOverlay));
  for (const char* l : {"command-overlay-0", "command-overlay-1", "command-overlay-2", "command-overlay-3"})
    t.push_back(row(l, "command-overlay.html", "", 800, 600, kOverlay));
  for (const char* l : {"prettify-overlay-0", "prettify-overlay-1", "prettify-overlay-2", "prettify-overlay-3"})
    t.push_back(row(l, "prettify-overlay.html", "", 800, 600, kOverlay));
  t.push_back(row("chain-indicator", "chain-indicator.html", "", 56, 56, kOverlay));
  t.push_back(row("quicklaunch-indicator", "quicklaunch-indicator.html", "", 56, 56, kOverlay));
  t.push_back(row("ai-indicator", "ai-indicator.html", "", 40, 40, kOverlay));
  t.push_back(row("action-feedback", "action-feedback.html", "", 300, 220, kOverlay));
  t.push_back(row("monitor-confirm", "monitor-confirm.html", "", 380, 180, focused_overlay()));
  t.push_back(row("tether-indicator", "tether-indicator.html", "", 72, 56, kOverlay));
  t.push_back(row("tether-transfer", "tether-transfer.html", "", 72, 56, kOverlay));
  t.push_back(row("tether-prompt", "tether-prompt.html", "", 380, 170, focused_overlay()));
  t.push_back(row("tab-eol-indicator", "tab-eol-indicator.html", "", 40, 24, kOverlay));
  return t;
}

}  // namespace

const std::vector<LazyWindowSpec>& window_table() {
  static const std::vector<LazyWindowSpec> kTable = build();
  return kTable;
}

const LazyWindowSpec* window_table_find(const std::string& label) {
  for (const auto& r : window_table())
    if (r.label == label) return &r;
  return nullptr;
}

}  // namespace quillon::windows

// Mouse keys: a grid of lettered cells over the whole desktop; typing a
// cell's label narrows the grid to that cell and draws a finer grid inside
// it; after the configured number of levels the pointer moves to, or clicks
// at, the centre of the last cell chosen.
//
// Labels come from the letters of the three letter rows of a US keyboard
// less I and K (24 letters, QWERTYUOPASDFGHJLZXCVBNM), or, with capitals
// distinct, each letter small then capital (48). A grid with more cells than
// labels uses two-key labels (first key, then second).
//
// MouseKeys holds one activation's state: the active flag and the level as
// atomics, and the settings taken at open, the current rectangle, the
// pending first key each under its own lock (never two at a time). Keys are
// handled one at a time in the order they were typed (the mode's serial
// channel), so a two-key label is never split or reordered. What it draws
// and does reaches the screen through MouseKeysPorts.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "settings/runtime/activation_state.h"
#include "settings/settings.h"

namespace quillon::mouse_keys {

inline constexpr char kOverlayWindow[] = "mouse-keys-overlay";

struct GridRect {
  int32_t x = 0, y = 0, width = 0, height = 0;  // pixels, desktop coordinates
  bool operator==(const GridRect&) const = default;
};

// The label alphabet: 24 capitals, or 48 (small, capital) with capitals.
std::vector<std::string> mouse_keys_alphabet(bool capitalized);
// The labels of rows × cols cells, row by row from the top left.
std::vector<std::string> mouse_keys_labels(uint32_t rows, uint32_t cols, bool capitalized);
// Cell k of the rectangle split into rows × cols (integer division).
GridRect mouse_keys_cell(const GridRect& r, uint32_t rows, uint32_t cols, uint32_t k);

// What mouse keys shows and does, as the program connects it.
struct MouseKeysPorts {
  // The desktop rectangle in pixels.
  std::function<GridRect()> screen_rect;
  // One grid: the rectangle relative to the desktop's top left, the cell
  // labels, the level.
  std::function<void(const GridRect&, uint32_t rows, uint32_t cols, const std::vector<std::string>& labels, int level)>
      draw;
  std::function<void(const std::string& first_key)> highlight_pending;
  // Clears and hides the overlay.
  std::function<void()> clear;
  // Moves the pointer to, or clicks at, a point in pixels: "move",
  // "right_click", otherwise a left click. A failed click answers its error.
  std::function<core::Status(const std::string& action, int32_t x, int32_t y)> act;
};

// The ports on the program's overlay window, displays and pointer.
MouseKeysPorts mouse_keys_program_ports();

class MouseKeys {
 public:
  explicit MouseKeys(MouseKeysPorts ports) : ports_(std::move(ports)) {}

  // Activates with these settings; nothing when already active or when the
  // grid needs more cells than two-key labels give (the message is printed).
  void open(const settings::Settings& s);
  // One typed character (letters as typed: small, or capital with Shift).
  void handle_key(char ch);
  // Deactivates and clears the overlay; nothing when inactive.
  void exit();

  bool active() const { return active_.load(); }
  int level() const { return level_.load(); }
  GridRect rect() const;
  std::optional<char> pending() const;

 private:
  void choose(uint32_t cell);

  MouseKeysPorts ports_;
  std::atomic<bool> active_{false};
  std::atomic<int> level_{0};
  mutable std::mutex config_mu_;
  settings::MouseKeysConfig config_;
  mutable std::mutex rect_mu_;
  GridRect rect_;
  mutable std::mutex pending_mu_;
  std::optional<char> pending_;
};

}  // namespace quillon::mouse_keys

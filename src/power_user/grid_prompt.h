// The grid prompt and the grid builder. When a display has no grid yet, or
// the user asks for a new one (G in power-user navigation), the prompt asks
// for the grid's shape with two digits, rows then columns, at most nine
// cells so that every cell gets a digit ("power-user-grid-prompt"). The
// builder then stores the new MonitorGrid in the scratch workspace profile
// (G) or in the active workspace profile (R), and installs it as the
// reposition grid on the display whether or not the save succeeded.
//
// One process-wide prompt behind a mutex, held only to read or replace it;
// saving, writing files and installing the grid happen after it is released.
// Digit presses and releases advance the prompt on the hook thread, in the
// order they were typed; what they lead to (drawing the prompt, saving and
// installing the grid) runs afterwards, on a hook worker.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "workspace/layout.h"
#include "workspace/workspace_profile.h"

namespace quillon::power_user {

// The display a prompt or grid is for.
struct DisplayTarget {
  std::string id;    // as screen_list_displays names it
  std::string name;  // shown to people
  workspace::PixelRect area;  // the work area, pixels
  int32_t window = 0;         // the window to place
};

// Every active display as a target for `window`.
std::vector<DisplayTarget> display_targets(int32_t window);
// The focused target window and the display holding its centre (else the
// main display); none without either.
std::optional<DisplayTarget> foreground_display_target();

// The grid profile: the scratch profile, else the store's profile named by
// `activeWorkspaceProfileId`.
std::optional<workspace::WorkspaceProfile> grid_profile();
std::optional<std::string> active_workspace_profile_id();

// Opens (or replaces) the prompt for the display; `profile_id` none saves
// into the scratch profile; `current` is the display's existing grid shape.
void grid_prompt_open(const DisplayTarget& target, std::optional<std::string> profile_id,
                      std::optional<std::pair<uint32_t, uint32_t>> current);
void grid_prompt_emit(bool error);
// Closes the prompt (nothing when it is not open).
void power_user_grid_prompt_close();
// What one digit did to the prompt: nothing (a held key's repeat, or no
// prompt), took the rows, refused the shape, or finished it.
struct GridDigitStep {
  enum class Kind { None, Rows, Refused, Build } kind = Kind::None;
  DisplayTarget target;                   // Build: the prompt's display
  std::optional<std::string> profile_id;  // Build: the profile to save into
  uint32_t rows = 0, cols = 0;            // Build: the shape
};
// One digit typed in the prompt: key digit a, value digit v (equal for plain
// digit keys). Rows first, then columns; a shape over nine cells is refused
// and the rows stay. Only latches and advances the prompt (cheap, for the
// hook thread); a finished shape closes it.
GridDigitStep grid_prompt_digit(uint8_t a, uint8_t v);
// Carries the step out: redraws the prompt (with `error` when refused), or
// saves the grid and installs it.
void grid_prompt_step_run(const GridDigitStep& step);
// Both at once.
void grid_builder_save(uint8_t a, uint8_t v);
// Key-up of a digit: its latch opens again.
void grid_prompt_digit_release(uint8_t d);

}  // namespace quillon::power_user

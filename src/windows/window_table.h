// The built-in window table: every window of the system except the completion
// popup, by label, with its page, title, size and style. Windows are created
// from it lazily, on first use (window_access.h). Read-only; any thread.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillon::windows {

struct LazyWindowSpec {
  std::string label;
  std::string page;
  std::string title;
  double width = 0, height = 0;
  bool transparent = false;
  bool takes_focus = false;
  bool shadow = false;
  bool centred = false;
  std::optional<std::pair<double, double>> position;
  bool maximized = false;
};

// The 46 rows in matching order.
const std::vector<LazyWindowSpec>& window_table();

// The row with exactly this label (case-sensitive), or null.
const LazyWindowSpec* window_table_find(const std::string& label);

}  // namespace quillon::windows

#include "element_hints/walk.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/clock.h"

namespace quillon::element_hints {

namespace {

namespace mac = quillon::platform::macos;
namespace host = quillon::platform::host;

constexpr std::array<std::string_view, 17> kClickable = {
    "AXButton",   "AXLink",     "AXMenuItem",  "AXMenuButton",         "AXPopUpButton", "AXCheckBox",
    "AXRadioButton", "AXTextField", "AXTextArea", "AXComboBox",        "AXDisclosureTriangle",
    "AXRow",      "AXCell",     "AXSlider",    "AXIncrementor",        "AXColorWell",   "AXSegmentedControl"};
constexpr std::array<std::string_view, 6> kClipping = {"AXScrollArea", "AXTable", "AXOutline",
                                                       "AXList",       "AXBrowser", "AXWebArea"};
constexpr std::array<std::string_view, 10> kLeaf = {"AXButton",   "AXCheckBox",  "AXRadioButton", "AXPopUpButton",
                                                    "AXMenuButton", "AXTextField", "AXTextArea",   "AXSlider",
                                                    "AXIncrementor", "AXComboBox"};
const std::vector<std::string_view> kAttributes = {"AXRole", "AXPosition", "AXSize", "AXEnabled", "AXChildren"};

template <size_t N>
bool in(const std::array<std::string_view, N>& table, std::string_view role) {
  return std::find(table.begin(), table.end(), role) != table.end();
}

// The kept frames by the cell of a grid of twice kDuplicateSlack points that
// their corner lies in: the corners within the slack of a corner lie in its
// cell or the neighbouring one on the nearer side, on each axis, so a
// duplicate test reads four cells, not every kept element. Coordinates that
// are not finite or lie beyond the grid share its edge cells; the exact test
// still decides.
class KeptFrames {
 public:
  bool near(const PointRect& f) const {
    const Axis x = axis(f.x), y = axis(f.y);
    for (int32_t cx : {x.cell, x.other})
      for (int32_t cy : {y.cell, y.other}) {
        auto it = cells_.find(key(cx, cy));
        if (it == cells_.end()) continue;
        for (const PointRect& e : it->second)
          if (std::abs(e.x - f.x) <= kDuplicateSlack && std::abs(e.y - f.y) <= kDuplicateSlack &&
              std::abs(e.w - f.w) <= kDuplicateSlack && std::abs(e.h - f.h) <= kDuplicateSlack)
            return true;
      }
    return false;
  }
  void add(const PointRect& f) { cells_[key(axis(f.x).cell, axis(f.y).cell)].push_back(f); }

 private:
  static constexpr double kCell = 2 * kDuplicateSlack;
  static constexpr double kEdge = 1e9;  // cells beyond it are the edge cells

  struct Axis {
    int32_t cell, other;  // the coordinate's cell and its nearer neighbour
  };
  static Axis axis(double v) {
    double c = v / kCell;
    if (!std::isfinite(c) || c > kEdge || c < -kEdge) {
      const int32_t edge = c > 0 ? int32_t(kEdge) + 1 : -int32_t(kEdge) - 1;  // NaN: the lower edge
      return {edge, edge};
    }
    const double cell = std::floor(c);
    return {int32_t(cell), int32_t(cell) + (c - cell < 0.5 ? -1 : 1)};
  }
  static uint64_t key(int32_t x, int32_t y) { return uint64_t(uint32_t(x)) << 32 | uint32_t(y); }

  std::unordered_map<uint64_t, std::vector<PointRect>> cells_;
};

struct Walk {
  const WalkLimits& limits;
  core::SteadyTime deadline;
  WalkOutcome out;
  KeptFrames kept_frames;
  bool stopped = false;  // the element count or the deadline ran out

  void node(const mac::AxElement& element, const PointRect& clip, int depth) {
    if (out.visited >= limits.max_visited || core::clock().now() >= deadline) {
      out.truncated = stopped = true;
      return;
    }
    if (depth > limits.max_depth) {  // this branch only
      out.truncated = true;
      return;
    }
    ++out.visited;
    auto values = mac::ax_copy_multiple_attributes(element, kAttributes);
    if (!values) return;
    const auto& v = *values;
    const std::string* role_text = std::get_if<std::string>(&v[0]);
    const std::string role = role_text ? *role_text : std::string();
    const auto* pos = std::get_if<host::AxPoint>(&v[1]);
    const auto* size = std::get_if<host::AxSize>(&v[2]);
    const bool* enabled_value = std::get_if<bool>(&v[3]);
    const bool enabled = enabled_value ? *enabled_value : true;

    PointRect child_clip = clip;
    std::optional<PointRect> frame;
    if (pos && size && size->width > 0 && size->height > 0) {
      PointRect f{pos->x, pos->y, size->width, size->height};
      const double left = std::max(f.x, clip.x), top = std::max(f.y, clip.y);
      const double right = std::min(f.x + f.w, clip.x + clip.w), bottom = std::min(f.y + f.h, clip.y + clip.h);
      if (right - left < 1.0 || bottom - top < 1.0) return;  // out of view, with everything inside it
      if (role_clips(role)) child_clip = {left, top, right - left, bottom - top};
      frame = f;
    }
    if (frame && enabled && role_is_clickable(role) && !kept_frames.near(*frame)) {
      kept_frames.add(*frame);
      out.kept.push_back({role, element, *frame});
    }
    if (role_is_leaf(role)) return;
    const auto* children = std::get_if<std::vector<mac::AxElement>>(&v[4]);
    if (!children) return;
    for (mac::AxElement child : *children) {
      host::ax_set_messaging_timeout(child, kWalkMessagingTimeout);
      node(child, child_clip, depth + 1);
      if (stopped) return;
    }
  }
};

}  // namespace

bool role_is_clickable(std::string_view role) { return in(kClickable, role); }
bool role_clips(std::string_view role) { return in(kClipping, role); }
bool role_is_leaf(std::string_view role) { return in(kLeaf, role); }

WalkOutcome element_hints_walk(const mac::AxElement& window, const PointRect& window_frame, const WalkLimits& limits) {
  Walk w{limits, core::clock().now() + limits.deadline, {}, {}};
  w.node(window, window_frame, 0);
  return std::move(w.out);
}

}  // namespace quillon::element_hints

#include "element_hints/walk.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "core/clock.h"

namespace quillon::element_hints {

namespace {

namespace mac = quillon::platform::macos;
namespace host = quillon::platform::host;

// What a role is to the walk: a target, a container that clips what is
// inside it, a control whose inside is not walked.
enum RoleFlag : uint8_t { kClickable = 1, kClips = 2, kLeaf = 4 };

struct RoleEntry {
  std::string_view role;
  uint8_t flags;
};

constexpr std::array<RoleEntry, 23> kRoles = {{
    {"AXButton", kClickable | kLeaf},
    {"AXLink", kClickable},
    {"AXMenuItem", kClickable},
    {"AXMenuButton", kClickable | kLeaf},
    {"AXPopUpButton", kClickable | kLeaf},
    {"AXCheckBox", kClickable | kLeaf},
    {"AXRadioButton", kClickable | kLeaf},
    {"AXTextField", kClickable | kLeaf},
    {"AXTextArea", kClickable | kLeaf},
    {"AXComboBox", kClickable | kLeaf},
    {"AXDisclosureTriangle", kClickable},
    {"AXRow", kClickable},
    {"AXCell", kClickable},
    {"AXSlider", kClickable | kLeaf},
    {"AXIncrementor", kClickable | kLeaf},
    {"AXColorWell", kClickable},
    {"AXSegmentedControl", kClickable},
    {"AXScrollArea", kClips},
    {"AXTable", kClips},
    {"AXOutline", kClips},
    {"AXList", kClips},
    {"AXBrowser", kClips},
    {"AXWebArea", kClips},
}};
const host::AxAttributeList kAttributes({"AXRole", "AXPosition", "AXSize", "AXEnabled", "AXChildren"});

// The roles by a hash of their length and three of their letters, which
// no two of them share (checked below): a walk asks for every element.
constexpr size_t kRoleBuckets = 128;
constexpr size_t role_bucket(std::string_view role) {
  return (role.size() + static_cast<unsigned char>(role[2]) + static_cast<unsigned char>(role[3]) +
          4 * static_cast<size_t>(static_cast<unsigned char>(role.back()))) %
         kRoleBuckets;
}
constexpr std::array<int8_t, kRoleBuckets> kRoleByBucket = [] {
  std::array<int8_t, kRoleBuckets> t{};
  t.fill(-1);
  for (size_t i = 0; i < kRoles.size(); ++i) t[role_bucket(kRoles[i].role)] = static_cast<int8_t>(i);
  return t;
}();
constexpr bool roles_have_own_buckets() {
  for (size_t i = 0; i < kRoles.size(); ++i)
    if (kRoles[i].role.size() < 4 || kRoleByBucket[role_bucket(kRoles[i].role)] != static_cast<int8_t>(i)) return false;
  return true;
}
static_assert(roles_have_own_buckets(), "two roles share a bucket: change role_bucket");

// Whether two texts of the same length, 4 to 24 bytes, are equal: by
// (overlapping) words, without a library call.
template <typename Word>
Word word_at(const char* p) {
  Word w;
  std::memcpy(&w, p, sizeof w);
  return w;
}
[[gnu::always_inline]] inline bool same_short_text(const char* a, const char* b, size_t n) {
  if (n < 8) return word_at<uint32_t>(a) == word_at<uint32_t>(b) && word_at<uint32_t>(a + n - 4) == word_at<uint32_t>(b + n - 4);
  return word_at<uint64_t>(a) == word_at<uint64_t>(b) && word_at<uint64_t>(a + n - 8) == word_at<uint64_t>(b + n - 8) &&
         (n <= 16 || word_at<uint64_t>(a + 8) == word_at<uint64_t>(b + 8));
}
constexpr bool roles_are_short() {
  for (const RoleEntry& r : kRoles)
    if (r.role.size() < 4 || r.role.size() > 24) return false;
  return true;
}
static_assert(roles_are_short(), "same_short_text compares 4 to 24 bytes");

[[gnu::always_inline]] inline uint8_t role_flags(std::string_view role) {
  if (role.size() < 4) return 0;
  const int8_t i = kRoleByBucket[role_bucket(role)];
  if (i < 0) return 0;
  const RoleEntry& r = kRoles[static_cast<size_t>(i)];
  return r.role.size() == role.size() && same_short_text(r.role.data(), role.data(), role.size()) ? r.flags : 0;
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
    if (used_ == 0) return false;
    Axis x = axis(f.x), y = axis(f.y);
    // The corner's own cell first: most duplicates lie there, and the
    // neighbours are only found when they are not.
    if (near_in(key(x.cell, y.cell), f)) return true;
    neighbour(x);
    neighbour(y);
    return near_in(key(x.cell, y.other), f) || near_in(key(x.other, y.cell), f) || near_in(key(x.other, y.other), f);
  }
  void add(const PointRect& f) {
    if (2 * (used_ + 1) > slots_.size()) grow();
    const uint64_t k = key(axis(f.x).cell, axis(f.y).cell);
    Slot& s = slots_[find_slot(k)];
    if (s.head < 0) {
      s.key = k;
      ++used_;
    }
    frames_.push_back({f, s.head});
    s.head = int32_t(frames_.size() - 1);
  }

 private:
  static constexpr double kCell = 2 * kDuplicateSlack;
  static constexpr double kEdge = 1e9;  // cells beyond it are the edge cells

  struct Axis {
    int32_t cell, other;  // the coordinate's cell and its nearer neighbour (once found)
    double c;             // the coordinate in cells
    bool edge;
  };
  [[gnu::always_inline]] static Axis axis(double v) {
    const double c = v * (1 / kCell);  // exactly v / kCell: a power of two
    if (!(c >= -kEdge && c <= kEdge)) {  // beyond the grid, infinite or NaN
      const int32_t edge = c > 0 ? int32_t(kEdge) + 1 : -int32_t(kEdge) - 1;  // NaN: the lower edge
      return {edge, edge, c, true};
    }
    int32_t cell = int32_t(c);  // rounded toward zero, then down
    if (double(cell) > c) --cell;
    return {cell, cell, c, false};
  }
  [[gnu::always_inline]] static void neighbour(Axis& a) {
    if (!a.edge) a.other = a.cell + (a.c - double(a.cell) < 0.5 ? -1 : 1);
  }
  static uint64_t key(int32_t x, int32_t y) { return uint64_t(uint32_t(x)) << 32 | uint32_t(y); }

  // The cells in a table of open addressing (a walk makes thousands of
  // lookups; chained buckets cost a cache miss each), each the head of its
  // frames, linked newest first.
  struct Slot {
    uint64_t key = 0;
    int32_t head = -1;  // -1: an empty slot
  };
  struct Kept {
    PointRect frame;
    int32_t next;
  };
  size_t find_slot(uint64_t k) const {
    const size_t mask = slots_.size() - 1;
    for (size_t i = size_t((k * 0x9E3779B97F4A7C15ull) >> 32) & mask;; i = (i + 1) & mask)
      if (slots_[i].head < 0 || slots_[i].key == k) return i;
  }
  int32_t head(uint64_t k) const { return slots_[find_slot(k)].head; }
  // A kept frame of the cell lies within the slack of `f` on every side.
  [[gnu::always_inline]] bool near_in(uint64_t cell, const PointRect& f) const {
    for (int32_t i = head(cell); i >= 0; i = frames_[size_t(i)].next) {
      const PointRect& e = frames_[size_t(i)].frame;
      if (std::abs(e.x - f.x) <= kDuplicateSlack && std::abs(e.y - f.y) <= kDuplicateSlack &&
          std::abs(e.w - f.w) <= kDuplicateSlack && std::abs(e.h - f.h) <= kDuplicateSlack)
        return true;
    }
    return false;
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    for (const Slot& s : old)
      if (s.head >= 0) slots_[find_slot(s.key)] = s;
  }

  std::vector<Slot> slots_;  // a power of two, at most half full
  std::vector<Kept> frames_;
  size_t used_ = 0;
};

struct Walk {
  const WalkLimits& limits;
  core::Clock& clock;
  core::SteadyTime deadline;
  WalkOutcome out;
  KeptFrames kept_frames;
  bool stopped = false;  // the element count or the deadline ran out
  // The attribute values of the elements read at each depth, kept between
  // elements so that their storage is reused: two per depth, taken in turn,
  // as siblings mostly share a role or alternate two (a cell's button and
  // field), and a role read into storage that holds it is not copied again.
  std::vector<std::vector<mac::AxValue>> values =
      std::vector<std::vector<mac::AxValue>>(2 * (static_cast<size_t>(std::max(limits.max_depth, 0)) + 1));
  std::vector<uint8_t> turn = std::vector<uint8_t>(static_cast<size_t>(std::max(limits.max_depth, 0)) + 1);

  void node(const mac::AxElement& element, const PointRect& clip, int depth) {
    // The deadline is read for every element, through the clock's cheaper
    // reading while it is far.
    if (out.visited >= limits.max_visited || clock.coarse_past(deadline)) {
      out.truncated = stopped = true;
      return;
    }
    if (depth > limits.max_depth) {  // this branch only
      out.truncated = true;
      return;
    }
    ++out.visited;
    const size_t d = static_cast<size_t>(depth);
    auto& v = values[2 * d + (turn[d] ^= 1)];
    if (!mac::ax_copy_multiple_attributes(element, kAttributes, v)) return;
    const std::string* role_text = std::get_if<std::string>(&v[0]);
    const std::string_view role = role_text ? std::string_view(*role_text) : std::string_view();
    const uint8_t flags = role_flags(role);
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
      if (flags & kClips) child_clip = {left, top, right - left, bottom - top};
      frame = f;
    }
    if (frame && enabled && (flags & kClickable) && !kept_frames.near(*frame)) {
      kept_frames.add(*frame);
      out.kept.push_back({std::string(role), element, *frame});
    }
    if (flags & kLeaf) return;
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

bool role_is_clickable(std::string_view role) { return role_flags(role) & kClickable; }
bool role_clips(std::string_view role) { return role_flags(role) & kClips; }
bool role_is_leaf(std::string_view role) { return role_flags(role) & kLeaf; }

WalkOutcome element_hints_walk(const mac::AxElement& window, const PointRect& window_frame, const WalkLimits& limits) {
  core::Clock& clock = core::clock();
  Walk w{limits, clock, clock.now() + limits.deadline, {}, {}};
  w.node(window, window_frame, 0);
  return std::move(w.out);
}

}  // namespace quillon::element_hints

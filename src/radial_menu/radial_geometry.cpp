#include "radial_menu/radial_geometry.h"

#include <limits>
#include <numbers>

namespace quillon::radial_menu {

int32_t radial_logical_size(size_t items) {
  if (items < 4) return 400;
  if (items <= 6) return 480;
  return 560;
}

int32_t radial_scaled(double v) {
  if (std::isnan(v)) return 0;
  v = std::trunc(v);
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

int32_t radial_window_height(int32_t size, double scale, std::string_view skin) {
  const int64_t extra = skin == "pixel" ? radial_scaled(48.0 * scale) : 0;
  return radial_scaled(static_cast<double>(size) + static_cast<double>(extra));
}

int32_t radial_sector(double dx, double dy, size_t n) {
  constexpr double kPi = std::numbers::pi;
  double a = std::atan2(dy, dx) + kPi / 2;
  if (a < 0) a += 2 * kPi;
  const int32_t s = radial_scaled(std::floor(a / (2 * kPi / static_cast<double>(n))));
  const auto m = static_cast<int64_t>(n);
  return static_cast<int32_t>(((static_cast<int64_t>(s) % m) + m) % m);
}

}  // namespace quillon::radial_menu

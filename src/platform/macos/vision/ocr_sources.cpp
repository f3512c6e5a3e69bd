#include "platform/macos/vision/ocr_sources.h"

#include <cmath>
#include <limits>
#include <mutex>

namespace quillon::platform::macos {
namespace {

struct SourcesCell {
  std::mutex mu;
  OcrSources sources;
};

SourcesCell& cell() {
  static SourcesCell* c = new SourcesCell();
  return *c;
}

int32_t saturate_round(double v) {
  if (std::isnan(v)) return 0;
  double r = std::round(v);  // half away from zero
  if (r <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (r >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(r);
}

}  // namespace

void set_ocr_sources(OcrSources sources) {
  std::lock_guard g(cell().mu);
  cell().sources = std::move(sources);
}

OcrSources ocr_sources() {
  std::lock_guard g(cell().mu);
  return cell().sources;
}

int32_t ocr_front_pid(const OcrSources& s) { return s.front_pid ? s.front_pid() : 0; }

double ocr_scale_factor_at(const OcrSources& s, double x, double y) {
  return s.scale_factor_at ? s.scale_factor_at(x, y) : 1.0;
}

std::pair<int32_t, int32_t> ocr_points_to_pixels(const OcrSources& s, double x, double y) {
  if (s.points_to_pixels) return s.points_to_pixels(x, y);
  double scale = ocr_scale_factor_at(s, x, y);
  return {saturate_round(x * scale), saturate_round(y * scale)};
}

}  // namespace quillon::platform::macos

#include "platform/host/screen_images.h"

#include <algorithm>
#include <cmath>

#include "platform/host/displays.h"
#include "platform/host/window_drawing.h"

namespace quillon::platform::host {

ScreenImages::ScreenImages() { reset(); }

core::Status ScreenImages::set_display_image_png(uint32_t display_id, const std::vector<uint8_t>& png) {
  auto image = png_decode(png);
  if (!image) return core::err(image.error());
  set_display_image(display_id, std::move(image).value());
  return {};
}

void ScreenImages::set_display_image(uint32_t display_id, RgbImage image) {
  std::lock_guard g(mu_);
  images_[display_id] = std::move(image);
}

void ScreenImages::set_blank_display(uint32_t display_id, int width_px, int height_px) {
  set_display_image(display_id, RgbImage::filled(width_px, height_px, 255, 255, 255));
}

void ScreenImages::remove_display(uint32_t display_id) {
  std::lock_guard g(mu_);
  images_.erase(display_id);
}

std::optional<RgbImage> ScreenImages::display_image(uint32_t display_id) const {
  std::lock_guard g(mu_);
  auto it = images_.find(display_id);
  if (it == images_.end()) return std::nullopt;
  return it->second;
}

core::Result<std::vector<uint32_t>> ScreenImages::shareable_display_ids() const {
  std::lock_guard g(mu_);
  if (shareable_failure_) return core::err(*shareable_failure_);
  std::vector<uint32_t> ids;
  for (const auto& [id, image] : images_) ids.push_back(id);
  return ids;
}

core::Result<RgbImage> ScreenImages::capture(uint32_t display_id, CaptureRect rect, int width_px,
                                             int height_px) {
  auto image = capture_display_image(display_id, rect, width_px, height_px);
  if (!image) return image;
  // The applications' windows are drawn over the display's own pixels, outside
  // this store's lock (the desktop has its own).
  const HostRect frame = cg_display_bounds(display_id);
  if (frame.width > 0 && frame.height > 0) {
    draw_application_windows({frame.x + rect.x, frame.y + rect.y, rect.width, rect.height}, image.value());
  }
  return image;
}

core::Result<RgbImage> ScreenImages::capture_display_image(uint32_t display_id, CaptureRect rect, int width_px,
                                                           int height_px) {
  std::function<void()> hook;
  {
    std::lock_guard g(mu_);
    hook = capture_hook_;
  }
  if (hook) hook();
  std::lock_guard g(mu_);
  ++captures_;
  if (capture_failure_) return core::err(*capture_failure_);
  auto it = images_.find(display_id);
  if (it == images_.end()) return core::err("display " + std::to_string(display_id) + " not found");
  if (width_px <= 0 || height_px <= 0 || width_px > kMaxImageSide || height_px > kMaxImageSide ||
      !(rect.width > 0) || !(rect.height > 0)) {
    return core::err("invalid capture size");
  }
  const RgbImage& source = it->second;
  double scale_x = width_px / rect.width;
  double scale_y = height_px / rect.height;
  long x0 = std::lround(rect.x * scale_x);
  long y0 = std::lround(rect.y * scale_y);
  RgbImage out = RgbImage::filled(width_px, height_px, 255, 255, 255);
  for (int y = 0; y < height_px; ++y) {
    long sy = y0 + y;
    if (sy < 0 || sy >= source.height) continue;
    long first = std::max<long>(0, -x0);
    long last = std::min<long>(width_px, source.width - x0);
    if (first >= last) continue;
    std::copy_n(source.at(static_cast<int>(x0 + first), static_cast<int>(sy)), (last - first) * 3,
                out.at(static_cast<int>(first), y));
  }
  return out;
}

void ScreenImages::set_shareable_content_failure(std::optional<std::string> error) {
  std::lock_guard g(mu_);
  shareable_failure_ = std::move(error);
}

void ScreenImages::set_capture_failure(std::optional<std::string> error) {
  std::lock_guard g(mu_);
  capture_failure_ = std::move(error);
}

void ScreenImages::set_capture_hook(std::function<void()> hook) {
  std::lock_guard g(mu_);
  capture_hook_ = std::move(hook);
}

int ScreenImages::captures() const {
  std::lock_guard g(mu_);
  return captures_;
}

void ScreenImages::reset() {
  std::lock_guard g(mu_);
  images_.clear();
  images_[kDefaultDisplayId] = RgbImage::filled(kDefaultDisplayWidth, kDefaultDisplayHeight, 255, 255, 255);
  shareable_failure_.reset();
  capture_failure_.reset();
  capture_hook_ = nullptr;
  captures_ = 0;
}

ScreenImages& screen_images() {
  static ScreenImages* s = new ScreenImages();
  return *s;
}

}  // namespace quillon::platform::host

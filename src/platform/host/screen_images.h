// The image each display shows, keyed by display id, and screen capture of a
// rectangle of it. Starts with one display (id kDefaultDisplayId) showing a
// white 1920 x 1080 image; tests set a PNG per display. The display list itself
// (bounds, scale, which ids exist) is kept elsewhere; this store only knows the
// pixels, so the two can be joined by id; capture draws the simulated
// applications' windows over them where the display is in the set.
//
// Capture takes a rectangle in points relative to the display's top-left corner
// and the output size in pixels; the ratio between the two is the display's
// scale, so the image's pixel (x * scale, y * scale) is the point (x, y). Parts
// outside the image are white. Tests can make the shareable-content query or a
// capture fail, and install a hook that runs at the start of each capture (to
// hold it up). Any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "platform/host/desktop.h"
#include "platform/host/screen_images_png.h"

namespace quillon::platform::host {

inline constexpr uint32_t kDefaultDisplayId = 1;
inline constexpr int kDefaultDisplayWidth = 1920;
inline constexpr int kDefaultDisplayHeight = 1080;


// The model's screen images: the simulated desktop's ScreenImageService.
class ScreenImages final : public ScreenImageService {
 public:
  ScreenImages();

  // Replaces the display's image (adding the display to the store).
  core::Status set_display_image_png(uint32_t display_id, const std::vector<uint8_t>& png);
  void set_display_image(uint32_t display_id, RgbImage image);
  // A white image of that size, as a display shows with nothing drawn.
  void set_blank_display(uint32_t display_id, int width_px, int height_px);
  void remove_display(uint32_t display_id);
  std::optional<RgbImage> display_image(uint32_t display_id) const;

  // The displays that screen capture can see (SCShareableContent's displays).
  core::Result<std::vector<uint32_t>> shareable_display_ids() const override;
  // One image of the rectangle, width_px x height_px pixels: the display's
  // image with the applications' windows drawn over it (window_drawing.h)
  // when the display is in the display set.
  core::Result<RgbImage> capture(uint32_t display_id, CaptureRect rect, int width_px, int height_px) override;

  void set_shareable_content_failure(std::optional<std::string> error);
  void set_capture_failure(std::optional<std::string> error);
  void set_capture_hook(std::function<void()> hook);
  int captures() const;

  // One white 1920 x 1080 display; no failures, no hook.
  void reset();

 private:
  core::Result<RgbImage> capture_display_image(uint32_t display_id, CaptureRect rect, int width_px, int height_px);

  mutable std::mutex mu_;
  std::map<uint32_t, RgbImage> images_;
  std::optional<std::string> shareable_failure_;
  std::optional<std::string> capture_failure_;
  std::function<void()> capture_hook_;
  int captures_ = 0;
};

ScreenImages& screen_images();

}  // namespace quillon::platform::host

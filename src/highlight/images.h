// Image regions on screen and their analysis: a rectangular region of a
// stored screen capture is split into child regions along the empty bands
// between its content (rows or columns, whichever separates it better), so
// that image mode can drill into a picture made of parts. Pure functions;
// any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillon::highlight {

// A rectangle on screen, in pixels. The name is empty for every region made here.
struct ImageRegion {
  std::string name;
  int32_t x = 0, y = 0, w = 0, h = 0;
};

// A screen capture kept for drilling: 4 bytes per pixel, rows top to bottom,
// each row exactly width × 4 bytes; origin is the screen position of its
// top-left pixel.
struct ImageCapture {
  std::vector<uint8_t> pixels;
  int32_t width = 0, height = 0;
  int32_t origin_x = 0, origin_y = 0;
};

// Regions and bands shorter than this (pixels) are not split or kept.
inline constexpr int32_t kMinChildSide = 40;
// Every 4th pixel of every 4th row is read.
inline constexpr int32_t kSampleStep = 4;
// A sample differs from the background when its channel distances add up to more.
inline constexpr int kForegroundDistance = 48;

struct ProjectionGap {
  size_t centre = 0;
  size_t length = 0;
  bool operator==(const ProjectionGap&) const = default;
};

// The runs of at least 2 empty lines (count at most `threshold`) that lie
// between content: leading and trailing runs never count.
std::vector<ProjectionGap> projection_gaps(const std::vector<uint32_t>& counts, double threshold);

// The child regions of `region` in the capture, split along the chosen
// axis's gaps; empty unless there are at least 2.
std::vector<ImageRegion> image_region_children(const ImageCapture& capture, const ImageRegion& region);

}  // namespace quillon::highlight

#include "windows/app_icon.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace quillon::windows {

namespace {
constexpr uint32_t kMaxSide = 4096;
}

core::Result<RgbaImage> png_decode_rgba(std::span<const unsigned char> png) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, png.data(), png.size()))
    return core::err(std::string("png decode failed: ") + img.message);
  if (img.width == 0 || img.height == 0 || img.width > kMaxSide || img.height > kMaxSide) {
    png_image_free(&img);
    return core::err("png decode failed: unsupported size");
  }
  img.format = PNG_FORMAT_RGBA;
  RgbaImage out;
  out.width = img.width;
  out.height = img.height;
  out.pixels.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, out.pixels.data(), 0, nullptr)) {
    std::string msg = img.message;
    png_image_free(&img);
    return core::err("png decode failed: " + msg);
  }
  return out;
}

core::Result<std::vector<uint8_t>> png_encode_rgba(const RgbaImage& image) {
  if (image.pixels.size() != size_t{image.width} * image.height * 4) return core::err("png encode failed: bad size");
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = image.width;
  img.height = image.height;
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, image.pixels.data(), 0, nullptr))
    return core::err(std::string("png encode failed: ") + img.message);
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, image.pixels.data(), 0, nullptr))
    return core::err(std::string("png encode failed: ") + img.message);
  out.resize(size);
  return out;
}

void grayscale_in_place(RgbaImage& image) {
  for (size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
    float r = image.pixels[i], g = image.pixels[i + 1], b = image.pixels[i + 2];
    float gray = (0.299f * r + 0.587f * g) + 0.114f * b;
    gray = std::clamp(gray, 0.0f, 255.0f);
    auto v = static_cast<uint8_t>(gray);
    image.pixels[i] = image.pixels[i + 1] = image.pixels[i + 2] = v;
  }
}

const std::vector<uint8_t>& expansion_off_icon_png() {
  static const std::vector<uint8_t>* kPng = [] {
    auto icon = embedded_icon_png();
    auto* fallback = new std::vector<uint8_t>(icon.begin(), icon.end());
    auto img = png_decode_rgba(icon);
    if (!img) return fallback;
    grayscale_in_place(*img);
    auto png = png_encode_rgba(*img);
    if (!png) return fallback;
    delete fallback;
    return new std::vector<uint8_t>(std::move(*png));
  }();
  return *kPng;
}

}  // namespace quillon::windows

// The values the region capture hands around: the drawn region in screen
// pixels (the command's argument, echoed in every answer) and the capture's
// result. Their JSON forms keep the key order the region selector page reads.
// Plain values; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/json_value.h"
#include "core/strict_json.h"

namespace quillon::ocr {

struct CaptureRegion {
  int32_t x = 0;
  int32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const CaptureRegion&) const = default;
};

struct OcrResult {
  bool success = false;
  std::optional<std::string> text;
  std::optional<std::string> error;
  std::optional<CaptureRegion> region;
  bool operator==(const OcrResult&) const = default;
};

OcrResult ocr_failure(std::string error, std::optional<CaptureRegion> region = std::nullopt);

// {x, y, width, height}: all four required, other keys ignored.
core::JsonResult<CaptureRegion> capture_region_from_json(const core::JsonValue& v, core::JsonForm form);
nlohmann::ordered_json capture_region_to_json(const CaptureRegion& r);
// {success, text, error, region}; an absent value is null.
nlohmann::ordered_json ocr_result_to_json(const OcrResult& r);

}  // namespace quillon::ocr

#include "ocr/ocr_types.h"

#include "core/json_record.h"

namespace quillon::ocr {

namespace {

using enum core::JsonPresence;
namespace jk = core::json_kinds;

constexpr core::JsonField<CaptureRegion> kRegionFields[] = {
    core::json_field<&CaptureRegion::x, jk::I32>("x", Required),
    core::json_field<&CaptureRegion::y, jk::I32>("y", Required),
    core::json_field<&CaptureRegion::width, jk::U32>("width", Required),
    core::json_field<&CaptureRegion::height, jk::U32>("height", Required),
};
constexpr core::JsonRecordShape<CaptureRegion> kRegion{"struct CaptureRegion", kRegionFields, core::JsonArrayLength::Full};

}  // namespace

OcrResult ocr_failure(std::string error, std::optional<CaptureRegion> region) {
  OcrResult r;
  r.error = std::move(error);
  r.region = region;
  return r;
}

core::JsonResult<CaptureRegion> capture_region_from_json(const core::JsonValue& v, core::JsonForm form) {
  return core::json_read_new(v, form, kRegion);
}

nlohmann::ordered_json capture_region_to_json(const CaptureRegion& r) {
  nlohmann::ordered_json j;
  j["x"] = r.x;
  j["y"] = r.y;
  j["width"] = r.width;
  j["height"] = r.height;
  return j;
}

nlohmann::ordered_json ocr_result_to_json(const OcrResult& r) {
  nlohmann::ordered_json j;
  j["success"] = r.success;
  j["text"] = r.text ? nlohmann::ordered_json(*r.text) : nlohmann::ordered_json(nullptr);
  j["error"] = r.error ? nlohmann::ordered_json(*r.error) : nlohmann::ordered_json(nullptr);
  j["region"] = r.region ? capture_region_to_json(*r.region) : nlohmann::ordered_json(nullptr);
  return j;
}

}  // namespace quillon::ocr

// The region capture command `ocr_capture_region`: the overlay page calls it
// with the box the user drew. It captures the box, recognises its text
// locally, or, when the page asks for it and the user is signed in, through
// the backend's cloud recognition (Zozoderur IRO) with the AI activity
// indicator beside the pointer; answers the page with the result and hands
// the same result to a waiting capture (capture_slot.h), also when nobody
// waits. It never answers an error of its own: every failure is a result
// with `success` false. The small commands the page uses beside it are here
// too (`empowered_ocr_available`, `empowered_ocr_warm`, `ocr_capture_cancel`,
// `ocr_models_available`).
//
// Screen capture itself is a seam: on this platform the local capture answers
// "Screen capture is only supported on Windows" and the cloud capture
// "screen capture is Windows-only"; tests connect a cloud capture that yields
// a PNG so the whole cloud exchange runs. Log lines go to the session log
// under "ocr" and "ocr/empowered"; the session token and recognised texts
// never reach them (lengths only).
//
// Blocking; runs on the command run time's blocking pool. Any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "ocr/ocr_types.h"

namespace quillon::ocr {

inline constexpr std::chrono::seconds kCloudRequestTimeout{40};
inline constexpr std::chrono::seconds kWarmupTimeout{10};
inline constexpr const char* kCloudFunction = "empowered-ocr";
inline constexpr const char* kLocalCaptureError = "Screen capture is only supported on Windows";
inline constexpr const char* kCloudCaptureError = "screen capture is Windows-only";

struct CaptureSeams {
  // The region as a PNG file for the cloud path.
  std::function<core::Result<std::vector<uint8_t>>(const CaptureRegion&)> cloud_capture;
  // The recognition request's time limit (a test shortens it).
  std::chrono::milliseconds request_timeout = kCloudRequestTimeout;
};
// Replaces the seams (tests); none restores this platform's.
void ocr_capture_connect(std::optional<CaptureSeams> seams);

// The command body.
OcrResult ocr_capture_region(const CaptureRegion& region, std::optional<bool> empowered);
// The command's answer: the result in its JSON form.
nlohmann::ordered_json ocr_capture_region_reply(const CaptureRegion& region, std::optional<bool> empowered);

// The local path: logs, captures, and answers this platform's capture failure.
OcrResult ocr_local_capture_and_recognize(const CaptureRegion& region);
// The cloud path from the session check to the cleaned text.
OcrResult ocr_cloud_recognize(const CaptureRegion& region);

// True with a signed-in session verified within the last week.
bool empowered_ocr_available();
// Starts the warm-up request when available; answers at once.
void empowered_ocr_warm();
// The warm-up: OPTIONS to the recognition endpoint with the apikey header
// only, 10-second limit; logs its outcome under "ocr/empowered".
void empowered_ocr_warm_request();
// Waits until every warm-up started so far has ended (tests).
void empowered_ocr_warm_wait();

}  // namespace quillon::ocr

// The text-recognition probe: captures the focused window of the frontmost
// application (or, without one, the whole desktop clipped to the display under
// its top-left corner), recognises its text and reports every word with its
// box in pixels. Runs on a worker thread of its own under the caller's time
// limit; a late answer is dropped. Never throws; every failure is a report.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/macos/vision/ocr_sources.h"
#include "platform/macos/vision/probe_report.h"

namespace quillon::platform::macos {

// Languages asked of the recognizer, in this order.
inline constexpr const char* kRecognitionLanguages[] = {"es-ES", "en-US"};
// Regions narrower or lower than this (points, after clipping) are not probed.
inline constexpr double kMinProbeSidePoints = 4;

// Blocks the caller for at most `limit_ms` (through core::clock()). A worker
// that cannot be started gives the error report "failed to spawn thread".
// Without sources, this layer's own (ocr_sources()).
ProbeReport ocr_with_timeout(uint64_t limit_ms);
ProbeReport ocr_with_timeout(uint64_t limit_ms, OcrSources sources);

// The sending end of the probe's one-shot channel. send() returns false when
// the receiver has given up.
class ProbeReportSender {
 public:
  struct Channel;
  explicit ProbeReportSender(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
  bool send(ProbeReport report);

 private:
  std::shared_ptr<Channel> channel_;
};

// The worker's body: recognises with the given sources and sends the report.
void vision_ocr_recognize(ProbeReportSender sender, const OcrSources& sources);
// The recognition itself, on the calling thread.
ProbeReport vision_ocr_run(const OcrSources& sources);

}  // namespace quillon::platform::macos

#include "platform/macos/vision/ocr_probe.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/thread.h"
#include "platform/host/text_recognition.h"
#include "app/logger.h"
#include "platform/macos/vision/focused_window.h"
#include "platform/macos/vision/ocr_words.h"
#include "platform/macos/vision/screen_capture.h"
#include "platform/macos/macos_threads.h"

namespace quillon::platform::macos {

struct ProbeReportSender::Channel {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<ProbeReport> report;
  bool receiver_gone = false;
};

bool ProbeReportSender::send(ProbeReport report) {
  {
    std::lock_guard g(channel_->mu);
    if (channel_->receiver_gone) return false;
    channel_->report = std::move(report);
  }
  channel_->cv.notify_all();
  return true;
}

namespace {

using Millis = std::chrono::milliseconds;

ProbeReport failure(std::string text) { return probe_failure(kProbeSourceError, std::move(text)); }

long long elapsed_ms(core::SteadyTime since) {
  return std::chrono::duration_cast<Millis>(core::clock().now() - since).count();
}

}  // namespace

ProbeReport vision_ocr_run(const OcrSources& sources) {
  std::optional<OcrRect> region = ax_focused_window_frame(sources, ocr_front_pid(sources));
  if (!region && sources.desktop_bounds_points) region = sources.desktop_bounds_points();
  if (!region) return failure("no window or display to probe");

  core::SteadyTime started = core::clock().now();
  std::optional<OcrDisplay> display;
  if (sources.display_at_point) display = sources.display_at_point(region->left + 1, region->top + 1);
  if (!display) return failure("no display under the region");

  const OcrRect& db = display->bounds;
  OcrRect clipped{std::max(region->left, db.left), std::max(region->top, db.top),
                  std::min(region->right, db.right), std::min(region->bottom, db.bottom)};
  double width = clipped.right - clipped.left;
  double height = clipped.bottom - clipped.top;
  if (!(width >= kMinProbeSidePoints) || !(height >= kMinProbeSidePoints)) return failure("empty region");

  double scale = std::max(1.0, ocr_scale_factor_at(sources, clipped.left, clipped.top));
  auto capture_display = sc_display_for_id(display->id);
  if (!capture_display) return failure(capture_display.error());
  auto image = sc_capture_display_rect(*capture_display, clipped.left - db.left, clipped.top - db.top, width,
                                       height, scale);
  if (!image) return failure(image.error());
  long long capture_ms = elapsed_ms(started);

  core::SteadyTime recognition_started = core::clock().now();
  std::vector<std::string> languages(std::begin(kRecognitionLanguages), std::end(kRecognitionLanguages));
  auto observations = platform::host::recognize_text(*image, languages);
  if (!observations) return failure(observations.error());

  std::vector<std::pair<std::string, PointBox>> boxes;
  for (const auto& observation : *observations) {
    auto candidate = observation.top_candidate();
    if (!candidate) continue;
    for (CandidateWord& word : split_candidate_words(candidate->string)) {
      auto box = observation.bounding_box_for_range(word.utf16_offset, word.utf16_length);
      if (!box) continue;
      boxes.emplace_back(std::move(word.text),
                         normalized_box_to_points(box->x, box->y, box->width, box->height, clipped));
    }
  }
  if (app::log_enabled(app::LogLevel::Debug)) {
    app::session_log_line(app::LogLevel::Debug, "mac/ocr",
             "ocr " + std::to_string(image->width) + "x" + std::to_string(image->height) +
                 "px capture=" + std::to_string(capture_ms) + "ms vision=" +
                 std::to_string(elapsed_ms(recognition_started)) + "ms words=" + std::to_string(boxes.size()));
  }

  auto to_pixels = [&sources](double x, double y) { return ocr_points_to_pixels(sources, x, y); };
  std::vector<WordRect> words;
  words.reserve(boxes.size());
  for (auto& [text, box] : boxes) words.push_back(word_rect_for(std::move(text), box, to_pixels));
  return probe_success(std::move(words));
}

void vision_ocr_recognize(ProbeReportSender sender, const OcrSources& sources) {
  sender.send(vision_ocr_run(sources));  // a receiver that gave up drops the answer
}

ProbeReport ocr_with_timeout(uint64_t limit_ms) { return ocr_with_timeout(limit_ms, ocr_sources()); }

ProbeReport ocr_with_timeout(uint64_t limit_ms, OcrSources sources) {
  auto channel = std::make_shared<ProbeReportSender::Channel>();
  auto started = macos_threads().spawn_named("ocr-probe", [channel, sources] {
    vision_ocr_recognize(ProbeReportSender(channel), sources);
  });
  if (!started) {
    // A probe that cannot start its worker is a failed probe, not a reason to end the process.
    app::session_log_line(app::LogLevel::Error, "mac/ocr", "failed to spawn thread: " + started.error());
    return probe_failure(kProbeSourceError, "failed to spawn thread");
  }

  // The wait is capped so the duration cannot overflow; the message keeps the caller's limit.
  constexpr uint64_t kLongestWaitMs = 24ull * 3600 * 1000;
  std::unique_lock lk(channel->mu);
  core::clock().wait_for(lk, channel->cv, Millis(std::min(limit_ms, kLongestWaitMs)), [&] { return channel->report.has_value(); });
  if (channel->report) return std::move(*channel->report);
  channel->receiver_gone = true;
  return probe_failure(kProbeSourceTimeout, "OCR probe timed out after " + std::to_string(limit_ms) + "ms");
}

}  // namespace quillon::platform::macos

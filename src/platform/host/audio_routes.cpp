#include "platform/host/audio_routes.h"

#include <atomic>

#include "platform/host/audio.h"

namespace quillon::platform::host {

ControlResponse handle_post_audio(const ControlRequest& request) {
  auto body = request.json();
  auto device = body.is_object() ? body.find("device") : body.end();
  if (device == body.end() || !device->is_string())
    return {400, {{"error", "device must be \"default\", \"record\" or \"none\""}}};
  auto d = audio_device_from_name(device->get<std::string>());
  if (!d) return {400, {{"error", "device must be \"default\", \"record\" or \"none\""}}};
  audio_select_device(*d);
  return {200, {{"device", std::string(audio_device_name(*d))}}};
}

ControlResponse handle_get_audio(const ControlRequest&) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& r : audio_recorded())
    out.push_back({{"samples", r.samples.size()}, {"peak", r.peak}, {"atMs", r.at_ms}});
  return {200, std::move(out)};
}

void register_audio_control_routes() {
  static std::atomic<bool> done{false};
  if (done.exchange(true)) return;
  control_route("POST", "/audio", handle_post_audio);
  control_route("GET", "/audio", handle_get_audio);
}

}  // namespace quillon::platform::host

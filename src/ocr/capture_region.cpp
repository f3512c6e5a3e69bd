#include "ocr/capture_region.h"

#include <exception>
#include <memory>
#include <mutex>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "ai_indicator/ai_indicator.h"
#include "app/logger.h"
#include "auth/auth_session.h"
#include "core/clock.h"
#include "ocr/ocr_threads.h"
#include "crypto/base64.h"
#include "net/backend_config.h"
#include "net/http_client.h"
#include "net/http_client_proxy.h"
#include "ocr/capture_slot.h"
#include "ocr/cloud_cleanup.h"
#include "windows/action_pops.h"

namespace quillon::ocr {

namespace {

constexpr const char* kTarget = "ocr";
constexpr const char* kEmpoweredTarget = "ocr/empowered";
constexpr const char* kServiceName = "Zozoderur IRO";

using Json = nlohmann::json;

std::mutex& seams_mu() {
  static std::mutex m;
  return m;
}
std::shared_ptr<const CaptureSeams>& seams_slot() {
  static auto* s = new std::shared_ptr<const CaptureSeams>();
  return *s;
}

CaptureSeams platform_seams() {
  CaptureSeams s;
  s.cloud_capture = [](const CaptureRegion&) -> core::Result<std::vector<uint8_t>> {
    return core::err(kCloudCaptureError);
  };
  return s;
}

std::shared_ptr<const CaptureSeams> seams() {
  std::lock_guard g(seams_mu());
  if (!seams_slot()) seams_slot() = std::make_shared<const CaptureSeams>(platform_seams());
  return seams_slot();
}

void log(app::LogLevel level, const char* target, const std::string& text) {
  app::session_log_line(level, target, text);
}

int64_t ms_since(core::SteadyTime t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(core::clock().now() - t).count();
}

std::string what_of(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "unknown";
  }
}

// A number or text of the response's optional objects, "-" when absent.
std::string field_text(const Json& obj, const char* key) {
  if (!obj.is_object()) return "-";
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return "-";
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
  if (it->is_number()) return fmt::format("{}", it->get<double>());
  return it->dump();
}

struct CloudResponse {
  bool success = false;
  std::string text;
  std::optional<std::string> error;
  std::optional<std::string> error_code;
  Json timing;
  Json usage;
};

// The response object; unknown keys are ignored, known keys of the wrong kind
// make it unreadable.
core::Result<CloudResponse> read_response(const std::string& body) {
  Json j = Json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return core::err("invalid JSON body");
  if (!j.is_object()) return core::err("expected a JSON object");
  CloudResponse r;
  auto opt_text = [&](const char* key, std::optional<std::string>& out) -> core::Status {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return {};
    if (!it->is_string()) return core::err(std::string("`") + key + "` is not a string");
    out = it->get<std::string>();
    return {};
  };
  if (auto it = j.find("success"); it != j.end() && !it->is_null()) {
    if (!it->is_boolean()) return core::err("`success` is not a boolean");
    r.success = it->get<bool>();
  }
  std::optional<std::string> text;
  if (auto s = opt_text("text", text); !s) return core::err(s.error());
  r.text = text.value_or("");
  if (auto s = opt_text("error", r.error); !s) return core::err(s.error());
  if (auto s = opt_text("error_code", r.error_code); !s) return core::err(s.error());
  if (auto it = j.find("timing"); it != j.end()) r.timing = *it;
  if (auto it = j.find("usage"); it != j.end()) r.usage = *it;
  return r;
}

}  // namespace

void ocr_capture_connect(std::optional<CaptureSeams> s) {
  std::lock_guard g(seams_mu());
  seams_slot() = s ? std::make_shared<const CaptureSeams>(std::move(*s)) : nullptr;
}

OcrResult ocr_local_capture_and_recognize(const CaptureRegion& region) {
  log(app::LogLevel::Info, kTarget,
      "capture_and_recognize starting for region " + std::to_string(region.width) + "x" + std::to_string(region.height));
  // Recognition of a drawn box needs a screen capture, which this platform
  // does not offer.
  const std::string error = std::string("Screen capture failed: ") + kLocalCaptureError;
  log(app::LogLevel::Error, kTarget, error);
  return ocr_failure(error);
}

OcrResult ocr_cloud_recognize(const CaptureRegion& region) {
  const auto start = core::clock().now();
  auto token = auth::session_token_current();
  auto user = auth::current_user_id();
  if (!token || !user) return ocr_failure("Not signed in");

  windows::action_toast_simple(windows::ActionFeedbackKind::Empowering);
  // Dropped without done(): the indicator ends as failed.
  auto guard = ai_indicator::ai_indicator_begin(ai_indicator::Tint::Ocr);

  auto s = seams();
  core::Result<std::vector<uint8_t>> png = core::err("");
  try {
    png = s->cloud_capture(region);
  } catch (...) {
    return ocr_failure("capture task panicked: " + what_of(std::current_exception()));
  }
  if (!png) return ocr_failure(png.error());
  const int64_t capture_ms = ms_since(start);
  const size_t png_bytes = png->size();

  auto client = net::http_client_cached();
  if (!client) return ocr_failure(client.error());

  nlohmann::ordered_json body;
  body["imageBase64"] = crypto::base64_encode(crypto::ByteView(png->data(), png->size()));
  const auto& cfg = net::backend_config();
  net::ClientRequest req;
  req.method = "POST";
  req.url = net::backend_function_url(kCloudFunction);
  req.headers = {{"apikey", cfg.anon_key},
                 {"Authorization", "Bearer " + cfg.anon_key},
                 {"Content-Type", "application/json"},
                 {"x-session-token", *token},
                 {"x-user-id", *user}};
  req.body = body.dump();
  req.timeout = s->request_timeout;
  const auto sent = core::clock().now();
  auto reply = (*client)->send(req);
  const int64_t round_trip_ms = ms_since(sent);
  if (!reply) {
    log(app::LogLevel::Error, kEmpoweredTarget, "request failed: " + reply.error());
    if (net::http_error_is_timeout(reply.error())) return ocr_failure(std::string(kServiceName) + " timed out");
    return ocr_failure(std::string(kServiceName) + " request failed: " + reply.error());
  }
  const int status = reply->status;
  auto resp = read_response(reply->body);
  if (!resp) {
    log(app::LogLevel::Error, kEmpoweredTarget, "bad response (" + std::to_string(status) + "): " + resp.error());
    return ocr_failure(std::string(kServiceName) + " bad response (" + std::to_string(status) + ")");
  }
  if (status < 200 || status > 299 || !resp->success) {
    std::string failure = resp->error.value_or("HTTP " + std::to_string(status));
    log(app::LogLevel::Error, kEmpoweredTarget,
        "server rejected: status=" + std::to_string(status) + " code=" + resp->error_code.value_or("-") +
            " error=" + failure);
    return ocr_failure(std::move(failure));
  }

  OcrResult out;
  out.success = true;
  out.text = ocr_cloud_text_cleanup(resp->text);
  const Json& t = resp->timing;
  const Json& u = resp->usage;
  log(app::LogLevel::Info, kEmpoweredTarget,
      fmt::format("ok: region={}x{} png_bytes={} text_len={} tokens prompt={} thought={} out={} capture_ms={} "
                  "rtt_ms={} server body={} hold={} fuse={} model={} total={} modelTtfb={} modelGoogle={} "
                  "worker={} total_ms={}",
                  region.width, region.height, png_bytes, out.text->size(), field_text(u, "promptTok"),
                  field_text(u, "thoughtTok"), field_text(u, "outTok"), capture_ms, round_trip_ms,
                  field_text(t, "body"), field_text(t, "hold"), field_text(t, "fuse"), field_text(t, "model"),
                  field_text(t, "total"), field_text(t, "modelTtfb"), field_text(t, "modelGoogle"),
                  field_text(t, "worker"), ms_since(start)));
  if (guard) guard->done();
  return out;
}

OcrResult ocr_capture_region(const CaptureRegion& region, std::optional<bool> empowered) {
  bool cloud = false;
  if (empowered.value_or(false)) {
    if (auth::session_verified_recently()) {
      cloud = true;
    } else {
      log(app::LogLevel::Warn, kEmpoweredTarget, "empowered requested without a verified session; using local recognition");
    }
  }
  OcrResult result;
  try {
    result = cloud ? ocr_cloud_recognize(region) : ocr_local_capture_and_recognize(region);
  } catch (...) {
    result = ocr_failure(std::string(cloud ? "capture task panicked: " : "OCR task panicked: ") +
                         what_of(std::current_exception()));
  }
  result.region = region;
  ocr_capture_hand_over(result);
  return result;
}

nlohmann::ordered_json ocr_capture_region_reply(const CaptureRegion& region, std::optional<bool> empowered) {
  return ocr_result_to_json(ocr_capture_region(region, empowered));
}

bool empowered_ocr_available() { return auth::session_verified_recently(); }

void empowered_ocr_warm_request() {
  auto client = net::http_client_cached();
  if (!client) return;
  net::ClientRequest req;
  req.method = "OPTIONS";
  req.url = net::backend_function_url(kCloudFunction);
  req.headers = {{"apikey", net::backend_config().anon_key}};
  req.timeout = kWarmupTimeout;
  const auto start = core::clock().now();
  auto reply = (*client)->send(req);
  if (reply) {
    log(app::LogLevel::Debug, kEmpoweredTarget,
        "warm-up: status=" + std::to_string(reply->status) + " took_ms=" + std::to_string(ms_since(start)));
  } else {
    log(app::LogLevel::Warn, kEmpoweredTarget, "warm-up failed: " + reply.error());
  }
}

void empowered_ocr_warm() {
  if (!empowered_ocr_available()) return;
  auto started = ocr_threads().spawn(empowered_ocr_warm_request);
  if (!started) log(app::LogLevel::Warn, kEmpoweredTarget, "warm-up failed: " + started.error());
}

void empowered_ocr_warm_wait() { ocr_threads().wait_idle(); }

}  // namespace quillon::ocr

// The cloud text recognition function.
//
//   empowered-ocr {imageBase64}
//     POST     200 {success: true, text, timing: {body, model, total}, usage: {promptTok, thoughtTok, outTok}}
//              the PNG's text as the host's recogniser reads it, lines joined by "\n"
//              400 {success: false, error, error_code} for a missing or malformed image:
//                  "BAD_IMAGE" (not Base64, or not a PNG)
//     OPTIONS  204, without any check (the client's warm-up)
//   The session comes from x-session-token, and x-user-id must name its user:
//   401 {success: false, error_code: "INVALID_SESSION"} otherwise.
#include <chrono>

#include "crypto/base64.h"
#include "local_backend/functions.h"
#include "local_backend/local_backend.h"
#include "platform/host/text_recognition.h"

namespace quillon::local_backend {

namespace {

constexpr const char* kLanguages[] = {"en-US", "es-ES"};
// A screen region of a few megapixels in Base64, with room to spare.
constexpr size_t kOcrBodyLimit = 32 * 1024 * 1024;

net::HttpResponse bad_image(const std::string& why) { return json_error(400, "invalid image: " + why, "BAD_IMAGE"); }

net::HttpResponse empowered_ocr(const FunctionCall& call) {
  const auto start = std::chrono::steady_clock::now();
  if (call.request.header("x-user-id") != call.session->user_id)
    return net::HttpResponse::json(401, kInvalidSessionBody);
  if (!call.body.is_object() || !call.body.contains("imageBase64") || !call.body["imageBase64"].is_string())
    return bad_image("imageBase64 is missing");
  auto bytes = crypto::base64_decode(call.body["imageBase64"].get<std::string>());
  if (!bytes) return bad_image(bytes.error());
  auto image = platform::host::png_decode(*bytes);
  if (!image) return bad_image(image.error());
  const auto decoded = std::chrono::steady_clock::now();
  auto lines = platform::host::recognize_text(*image, {std::begin(kLanguages), std::end(kLanguages)});
  if (!lines) return json_error(500, "recognition failed: " + lines.error(), "RECOGNITION_FAILED");
  std::string text;
  for (const auto& line : *lines) {
    auto top = line.top_candidate();
    if (!top) continue;
    if (!text.empty()) text += '\n';
    text += top->string;
  }
  const auto end = std::chrono::steady_clock::now();
  auto ms = [](auto d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
  nlohmann::ordered_json out;
  out["success"] = true;
  out["text"] = text;
  out["timing"] = {{"body", ms(decoded - start)}, {"model", ms(end - decoded)}, {"total", ms(end - start)},
                   {"worker", "local"}};
  out["usage"] = {{"promptTok", 0}, {"thoughtTok", 0}, {"outTok", 0}};
  return net::HttpResponse::json(200, out.dump());
}

}  // namespace

void register_ocr_functions(FunctionRegistry& registry) {
  registry["empowered-ocr"] = Function{true, empowered_ocr, kOcrBodyLimit, /*answers_options=*/true};
}

}  // namespace quillon::local_backend

// The AI clean-up function.
//
//   prettify {action}
//     POST {"action": "catalog"}  200 {success: true, limits: {maxTextChars, maxDim, maxPixels}}
//          any other action       400 {success: false, error, error_code: "UNKNOWN_ACTION"}
//     OPTIONS  204 with the header x-worker: local, without any check (the
//              client's warm-up)
//   The session comes from x-session-token, and x-user-id must name its user:
//   401 {success: false, error_code: "INVALID_SESSION"} otherwise.
#include "local_backend/functions.h"
#include "local_backend/local_backend.h"

namespace quillon::local_backend {

namespace {

// What the hosted service accepts in one request, as this stand-in reports it.
constexpr int64_t kMaxTextChars = 12000;
constexpr int64_t kMaxDim = 4096;
constexpr int64_t kMaxPixels = 8 * 1024 * 1024;

net::HttpResponse prettify(const FunctionCall& call) {
  if (call.request.header("x-user-id") != call.session->user_id)
    return net::HttpResponse::json(401, kInvalidSessionBody);
  if (call.action != "catalog") return json_error(400, "unknown action: " + call.action, "UNKNOWN_ACTION");
  nlohmann::ordered_json out;
  out["success"] = true;
  out["limits"] = {{"maxTextChars", kMaxTextChars}, {"maxDim", kMaxDim}, {"maxPixels", kMaxPixels}};
  return net::HttpResponse::json(200, out.dump());
}

}  // namespace

void register_prettify_functions(FunctionRegistry& registry) {
  Function f{true, prettify, kFunctionBodyLimit, /*answers_options=*/true};
  f.options_worker = "local";
  registry["prettify"] = std::move(f);
}

}  // namespace quillon::local_backend

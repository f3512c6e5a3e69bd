// The backend request convention: a POST of one compact JSON object to
// <backend>/functions/v1/<function> with the headers "apikey" (the anonymous
// key), "Authorization: Bearer <the same key>" and "Content-Type:
// application/json", plus any headers the caller adds (x-session-token,
// x-user-id). Failures become texts with fixed prefixes:
//
//   no reply (connection, TLS, time-out)      "Network error: " + description
//   reply-first rule, unreadable, status 2xx  "Failed to parse response: error decoding response body"
//   reply-first rule, unreadable, other       "Server error (" + "502 Bad Gateway" + ")"
//   status-first rule, status outside 2xx     "Server error: " + "502 Bad Gateway"
//
// Nothing of a request or reply is logged here. Any thread; each call is
// independent.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json_value.h"
#include "core/result.h"
#include "core/strict_json.h"
#include "net/http_client.h"

namespace quillon::net {

inline constexpr const char* kUndecodableBody = "error decoding response body";

struct BackendReply {
  int status = 0;
  std::string body;
};

// POSTs `body_json` to the function (a `query` such as "action=list" is
// appended after "?"). Fails only with "Network error: " + description.
core::Result<BackendReply> backend_post(const HttpClient& client, std::string_view function,
                                        std::string body_json, const HeaderList& extra_headers = {},
                                        std::string_view query = {});

// The reply's body as a JSON document, none when it is not JSON.
std::optional<core::JsonValue> backend_reply_json(const BackendReply& reply);

// The error text of an unreadable reply under the reply-first rule.
std::string backend_unreadable_reply(int status);
// The error text of a status outside 2xx under the status-first rule.
std::string backend_status_error(int status);

// Reply-first rule: the record read from the body whatever the status, or the
// unreadable-reply text. `read` takes a JsonValue and returns a
// core::JsonResult<T>.
template <class T, class Read>
core::Result<T> backend_read_reply_first(const BackendReply& reply, Read read) {
  if (auto v = backend_reply_json(reply)) {
    auto rec = read(*v);
    if (rec.ok()) return std::move(rec).value();
  }
  return core::err(backend_unreadable_reply(reply.status));
}

// Status-first rule: a status outside 2xx is an error before the body is read.
template <class T, class Read>
core::Result<T> backend_read_status_first(const BackendReply& reply, Read read) {
  if (reply.status < 200 || reply.status > 299) return core::err(backend_status_error(reply.status));
  if (auto v = backend_reply_json(reply)) {
    auto rec = read(*v);
    if (rec.ok()) return std::move(rec).value();
  }
  return core::err(std::string("Failed to parse response: ") + kUndecodableBody);
}

// The envelope most replies share: `success` (required), `message` and
// `error_code` (optional); other keys are ignored, a repeated key refused.
struct BackendEnvelope {
  bool success = false;
  std::optional<std::string> message;
  std::optional<std::string> error_code;
};
core::JsonResult<BackendEnvelope> backend_read_envelope(const core::JsonValue& v);

}  // namespace quillon::net

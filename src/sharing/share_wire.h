// The share service's wire format: one backend function, "share-snippets",
// whose body's `action` names the operation. Requests are POSTs with the
// headers apikey, Authorization (the anonymous key as bearer), x-session-token,
// x-user-id and Content-Type, in that order; bodies are written with their
// keys sorted at every depth. Answers are read by the record tables below:
// unknown keys skipped, a repeated key refused, a missing required key (or
// null for one) refused, and the array form accepted.
//
// Every failure is a text handed to the front end unchanged. Any thread; no
// state is kept between calls.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "genius/genius_data.h"
#include "net/http_client.h"
#include "snippets/snippet_data.h"
#include "templates/template_data.h"

namespace quillon::sharing {

inline constexpr std::string_view kShareFunction = "share-snippets";

struct ShareSnippetData {
  std::vector<snippets::Snippet> snippets;
  std::vector<genius::GeniusSnippet> geniusSnippets;
  std::vector<templates::Template> templates;
};

struct ShareSummary {
  uint64_t snippetCount = 0;
  uint64_t geniusCount = 0;
  uint64_t templateCount = 0;
  uint64_t totalCount = 0;
};

struct ShareRequestSummary {
  std::string id;
  std::string sender_email;
  ShareSummary snippet_summary;
  std::optional<std::string> message;
  std::string created_at;
  std::string expires_at;
};

struct ShareRequest {
  std::string id;
  std::string sender_email;
  ShareSnippetData snippet_data;
  ShareSummary snippet_summary;
  std::optional<std::string> message;
  std::string created_at;
};

struct CreateShareResponse {
  bool success = false;
  std::string message;
  std::optional<std::string> share_id;
  std::optional<ShareSummary> summary;
};

struct ListPendingResponse {
  bool success = false;
  std::optional<std::vector<ShareRequestSummary>> shares;
  std::optional<std::string> message;
};

struct GetShareResponse {
  bool success = false;
  std::optional<ShareRequest> share;
  std::optional<std::string> message;
};

struct AcceptShareResponse {
  bool success = false;
  std::string message;
  std::optional<ShareSnippetData> snippet_data;
  std::optional<ShareSummary> snippet_summary;
};

// The signed-in account: (user id, session token).
struct ShareSession {
  std::string user_id;
  std::string session_token;
};

// A new client with a 30-second limit, through the proxy when one is in force
// ("[Share] Using proxy: <url without credentials>" on standard error).
core::Result<std::shared_ptr<net::HttpClient>> share_http_client();
// "Not authenticated" without a user id, "No session token" without a token.
core::Result<ShareSession> share_session_headers();

// Request bodies, compact JSON with sorted keys.
std::string share_create_body(std::string_view recipient_email, const ShareSnippetData& data,
                              const std::optional<std::string>& message);
std::string share_action_body(std::string_view action);
std::string share_id_body(std::string_view action, std::string_view share_id);

// The headers of every request, in their order.
net::HeaderList share_headers(const ShareSession& session);

// Posts a body. Fails only with "Request failed: " + the client's reason.
core::Result<net::ClientResponse> share_post(const net::HttpClient& client, const ShareSession& session,
                                             std::string body);

// The answer's body as text: UTF-8 with undecodable bytes replaced.
std::string share_body_text(const net::ClientResponse& reply);
// For a status outside 200..299: prefix + "404 Not Found" + "): " + body text.
core::Status share_status_check(const net::ClientResponse& reply, std::string_view prefix);

// Readers of 2xx bodies. The one-step readers ("create", "accept") fail with
// "Failed to parse response: error decoding response body"; the text readers
// ("list_pending", "get") with "Failed to parse response: " + the reader's
// error and its line and column (also handed back in `detail` for the
// diagnostic line).
core::Result<CreateShareResponse> read_create_response(std::string_view body);
core::Result<AcceptShareResponse> read_accept_response(std::string_view body);
core::Result<ListPendingResponse> read_list_response(std::string_view text, std::string* detail = nullptr);
core::Result<GetShareResponse> read_get_response(std::string_view text, std::string* detail = nullptr);

// Writers of the records handed to the front end, keys in their fixed order.
nlohmann::ordered_json share_summary_value(const ShareSummary& s);
nlohmann::ordered_json share_snippet_data_value(const ShareSnippetData& d);
nlohmann::ordered_json share_request_summary_value(const ShareRequestSummary& s);
nlohmann::ordered_json share_request_value(const ShareRequest& r);

}  // namespace quillon::sharing

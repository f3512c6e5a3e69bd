#include "sharing/share_wire.h"

#include <utility>

#include "auth/auth_session.h"
#include "core/json_record.h"
#include "core/strict_json.h"
#include "core/utf8.h"
#include "net/backend.h"
#include "net/backend_config.h"
#include "net/http_client_proxy.h"

namespace quillon::sharing {

namespace {

using enum core::JsonPresence;
namespace jk = core::json_kinds;
using core::json_field;

using SnippetKind = jk::Via<&snippets::snippet_from_json>;
using GeniusKind = jk::Via<&genius::genius_snippet_from_json>;
using TemplateKind = jk::Via<&templates::template_from_json>;

constexpr core::JsonField<ShareSnippetData> kSnippetDataFields[] = {
    json_field<&ShareSnippetData::snippets, jk::List<SnippetKind>>("snippets", Required),
    json_field<&ShareSnippetData::geniusSnippets, jk::List<GeniusKind>>("geniusSnippets", Required),
    json_field<&ShareSnippetData::templates, jk::List<TemplateKind>>("templates", Required),
};
constexpr core::JsonRecordShape<ShareSnippetData> kSnippetData{"struct ShareSnippetData", kSnippetDataFields};

constexpr core::JsonField<ShareSummary> kSummaryFields[] = {
    json_field<&ShareSummary::snippetCount>("snippetCount", Required),
    json_field<&ShareSummary::geniusCount>("geniusCount", Required),
    json_field<&ShareSummary::templateCount>("templateCount", Required),
    json_field<&ShareSummary::totalCount>("totalCount", Required),
};
constexpr core::JsonRecordShape<ShareSummary> kSummary{"struct ShareSummary", kSummaryFields};

constexpr core::JsonField<ShareRequestSummary> kRequestSummaryFields[] = {
    json_field<&ShareRequestSummary::id>("id", Required),
    json_field<&ShareRequestSummary::sender_email>("sender_email", Required),
    json_field<&ShareRequestSummary::snippet_summary, jk::Record<kSummary>>("snippet_summary", Required),
    json_field<&ShareRequestSummary::message>("message"),
    json_field<&ShareRequestSummary::created_at>("created_at", Required),
    json_field<&ShareRequestSummary::expires_at>("expires_at", Required),
};
constexpr core::JsonRecordShape<ShareRequestSummary> kRequestSummary{"struct ShareRequestSummary",
                                                                     kRequestSummaryFields};

constexpr core::JsonField<ShareRequest> kRequestFields[] = {
    json_field<&ShareRequest::id>("id", Required),
    json_field<&ShareRequest::sender_email>("sender_email", Required),
    json_field<&ShareRequest::snippet_data, jk::Record<kSnippetData>>("snippet_data", Required),
    json_field<&ShareRequest::snippet_summary, jk::Record<kSummary>>("snippet_summary", Required),
    json_field<&ShareRequest::message>("message"),
    json_field<&ShareRequest::created_at>("created_at", Required),
};
constexpr core::JsonRecordShape<ShareRequest> kRequest{"struct ShareRequest", kRequestFields};

constexpr core::JsonField<CreateShareResponse> kCreateFields[] = {
    json_field<&CreateShareResponse::success>("success", Required),
    json_field<&CreateShareResponse::message>("message", Required),
    json_field<&CreateShareResponse::share_id>("share_id"),
    json_field<&CreateShareResponse::summary, jk::Opt<jk::Record<kSummary>>>("summary"),
};
constexpr core::JsonRecordShape<CreateShareResponse> kCreate{"struct CreateShareResponse", kCreateFields};

constexpr core::JsonField<ListPendingResponse> kListFields[] = {
    json_field<&ListPendingResponse::success>("success", Required),
    json_field<&ListPendingResponse::shares, jk::Opt<jk::List<jk::Record<kRequestSummary>>>>("shares"),
    json_field<&ListPendingResponse::message>("message"),
};
constexpr core::JsonRecordShape<ListPendingResponse> kList{"struct ListPendingResponse", kListFields};

constexpr core::JsonField<GetShareResponse> kGetFields[] = {
    json_field<&GetShareResponse::success>("success", Required),
    json_field<&GetShareResponse::share, jk::Opt<jk::Record<kRequest>>>("share"),
    json_field<&GetShareResponse::message>("message"),
};
constexpr core::JsonRecordShape<GetShareResponse> kGet{"struct GetShareResponse", kGetFields};

constexpr core::JsonField<AcceptShareResponse> kAcceptFields[] = {
    json_field<&AcceptShareResponse::success>("success", Required),
    json_field<&AcceptShareResponse::message>("message", Required),
    json_field<&AcceptShareResponse::snippet_data, jk::Opt<jk::Record<kSnippetData>>>("snippet_data"),
    json_field<&AcceptShareResponse::snippet_summary, jk::Opt<jk::Record<kSummary>>>("snippet_summary"),
};
constexpr core::JsonRecordShape<AcceptShareResponse> kAccept{"struct AcceptShareResponse", kAcceptFields};

constexpr const char* kParseFailed = "Failed to parse response: ";

// nlohmann::json keeps its object keys sorted, which gives the sorted bodies.
nlohmann::json sorted(const nlohmann::ordered_json& v) { return nlohmann::json::parse(v.dump()); }

template <class R>
core::Result<R> read_one_step(std::string_view body, const core::JsonRecordShape<R>& shape) {
  auto v = core::parse_json(body, core::JsonForm::Text);
  if (v.ok()) {
    auto rec = core::json_read_new(*v, core::JsonForm::Text, shape);
    if (rec.ok()) return std::move(rec).value();
  }
  return core::err(std::string(kParseFailed) + net::kUndecodableBody);
}

template <class R>
core::Result<R> read_text(std::string_view text, const core::JsonRecordShape<R>& shape, std::string* detail) {
  auto fail = [&](const core::JsonError& e) -> core::Result<R> {
    std::string why = core::json_error_text(e, text);
    if (detail) *detail = why;
    return core::err(kParseFailed + why);
  };
  auto v = core::parse_json(text, core::JsonForm::Text);
  if (!v.ok()) return fail(v.error());
  auto rec = core::json_read_new(*v, core::JsonForm::Text, shape);
  if (!rec.ok()) return fail(rec.error());
  return std::move(rec).value();
}

}  // namespace

core::Result<std::shared_ptr<net::HttpClient>> share_http_client() { return net::http_client_with_proxy("[Share]"); }

core::Result<ShareSession> share_session_headers() {
  auto user = auth::current_user_id();
  if (!user) return core::err("Not authenticated");
  auto token = auth::session_token_current();
  if (!token) return core::err("No session token");
  return ShareSession{*user, *token};
}

std::string share_create_body(std::string_view recipient_email, const ShareSnippetData& data,
                              const std::optional<std::string>& message) {
  nlohmann::json body = nlohmann::json::object();
  body["action"] = "create";
  body["recipient_email"] = std::string(recipient_email);
  body["message"] = message ? nlohmann::json(*message) : nlohmann::json(nullptr);
  body["snippet_data"] = sorted(share_snippet_data_value(data));
  return body.dump();
}

std::string share_action_body(std::string_view action) {
  return nlohmann::json{{"action", std::string(action)}}.dump();
}

std::string share_id_body(std::string_view action, std::string_view share_id) {
  return nlohmann::json{{"action", std::string(action)}, {"share_id", std::string(share_id)}}.dump();
}

net::HeaderList share_headers(const ShareSession& session) {
  const auto& key = net::backend_config().anon_key;
  return {{"apikey", key},
          {"Authorization", "Bearer " + key},
          {"x-session-token", session.session_token},
          {"x-user-id", session.user_id},
          {"Content-Type", "application/json"}};
}

core::Result<net::ClientResponse> share_post(const net::HttpClient& client, const ShareSession& session,
                                             std::string body) {
  net::ClientRequest req;
  req.method = "POST";
  req.url = net::backend_function_url(kShareFunction);
  req.headers = share_headers(session);
  req.body = std::move(body);
  auto reply = client.send(req);
  if (!reply) return core::err("Request failed: " + reply.error());
  return reply;
}

std::string share_body_text(const net::ClientResponse& reply) { return core::utf8_lossy(reply.body); }

core::Status share_status_check(const net::ClientResponse& reply, std::string_view prefix) {
  if (reply.status >= 200 && reply.status <= 299) return {};
  return core::err(std::string(prefix) + net::http_status_text(reply.status) + "): " + share_body_text(reply));
}

core::Result<CreateShareResponse> read_create_response(std::string_view body) { return read_one_step(body, kCreate); }
core::Result<AcceptShareResponse> read_accept_response(std::string_view body) { return read_one_step(body, kAccept); }
core::Result<ListPendingResponse> read_list_response(std::string_view text, std::string* detail) {
  return read_text(text, kList, detail);
}
core::Result<GetShareResponse> read_get_response(std::string_view text, std::string* detail) {
  return read_text(text, kGet, detail);
}

nlohmann::ordered_json share_summary_value(const ShareSummary& s) {
  nlohmann::ordered_json v;
  v["snippetCount"] = s.snippetCount;
  v["geniusCount"] = s.geniusCount;
  v["templateCount"] = s.templateCount;
  v["totalCount"] = s.totalCount;
  return v;
}

nlohmann::ordered_json share_snippet_data_value(const ShareSnippetData& d) {
  nlohmann::ordered_json v;
  v["snippets"] = nlohmann::ordered_json::array();
  for (const auto& s : d.snippets) v["snippets"].push_back(snippets::snippet_to_value(s));
  v["geniusSnippets"] = nlohmann::ordered_json::array();
  for (const auto& g : d.geniusSnippets) v["geniusSnippets"].push_back(genius::genius_snippet_to_value(g));
  v["templates"] = nlohmann::ordered_json::array();
  for (const auto& t : d.templates) v["templates"].push_back(templates::template_to_value(t));
  return v;
}

namespace {
nlohmann::ordered_json opt_text(const std::optional<std::string>& s) {
  return s ? nlohmann::ordered_json(*s) : nlohmann::ordered_json(nullptr);
}
}  // namespace

nlohmann::ordered_json share_request_summary_value(const ShareRequestSummary& s) {
  nlohmann::ordered_json v;
  v["id"] = s.id;
  v["sender_email"] = s.sender_email;
  v["snippet_summary"] = share_summary_value(s.snippet_summary);
  v["message"] = opt_text(s.message);
  v["created_at"] = s.created_at;
  v["expires_at"] = s.expires_at;
  return v;
}

nlohmann::ordered_json share_request_value(const ShareRequest& r) {
  nlohmann::ordered_json v;
  v["id"] = r.id;
  v["sender_email"] = r.sender_email;
  v["snippet_data"] = share_snippet_data_value(r.snippet_data);
  v["snippet_summary"] = share_summary_value(r.snippet_summary);
  v["message"] = opt_text(r.message);
  v["created_at"] = r.created_at;
  return v;
}

}  // namespace quillon::sharing

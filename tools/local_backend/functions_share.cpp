// Snippet sharing between accounts, the "share-snippets" function. Shares are
// kept in shares.json until their recipient accepts or declines them:
//   {"shares": [{"id", "senderId", "senderEmail", "recipientId", "message",
//                "snippetData", "summary", "createdAt", "expiresAt",
//                "expiresUnix"}]}
//
//   create        {action, recipient_email, snippet_data, message}
//                 200 {success, message, share_id, summary}; an unknown or own
//                 recipient answers success false with the reason.
//   list_pending  {action}: the caller's unexpired shares, oldest first.
//   get           {action, share_id}: {success, share}
//   accept        {action, share_id}: {success, message, snippet_data,
//                 snippet_summary}, and the share is removed.
//   decline       {action, share_id}: {success, message}, and the share is removed.
// get, accept and decline act only on the caller's own unexpired shares
// (else 404 "Share not found"). Any other body is answered 400.
#include <algorithm>
#include <chrono>

#include <fmt/chrono.h>

#include "local_backend/account_common.h"
#include "local_backend/functions.h"
#include "local_backend/local_backend.h"

namespace quillon::local_backend {

namespace {

constexpr const char* kFile = "shares.json";
constexpr int64_t kShareLifetimeSeconds = 7 * 24 * 3600;

using nlohmann::json;
using nlohmann::ordered_json;

std::string rfc3339_at(int64_t unix_seconds) {
  return fmt::format("{:%Y-%m-%dT%H:%M:%S}+00:00", std::chrono::sys_seconds{std::chrono::seconds{unix_seconds}});
}

net::HttpResponse answer(const ordered_json& j) { return net::HttpResponse::json(200, j.dump()); }
net::HttpResponse bad_request(std::string_view why) { return refuse(400, why, "BAD_REQUEST"); }
net::HttpResponse not_found() { return net::HttpResponse::json(404, R"({"success":false,"message":"Share not found"})"); }

// The body has exactly these keys.
bool keys_are(const json& body, std::initializer_list<const char*> keys) {
  if (!body.is_object() || body.size() != keys.size()) return false;
  return std::all_of(keys.begin(), keys.end(), [&](const char* k) { return body.contains(k); });
}

bool snippet_data_ok(const json& d) {
  if (!keys_are(d, {"snippets", "geniusSnippets", "templates"})) return false;
  for (const char* k : {"snippets", "geniusSnippets", "templates"}) {
    if (!d[k].is_array()) return false;
    for (const auto& e : d[k])
      if (!e.is_object() || !e.contains("id") || !e["id"].is_string()) return false;
  }
  return true;
}

ordered_json summary_of(const json& d) {
  size_t s = d["snippets"].size(), g = d["geniusSnippets"].size(), t = d["templates"].size();
  return {{"snippetCount", s}, {"geniusCount", g}, {"templateCount", t}, {"totalCount", s + g + t}};
}

core::Result<json> read_shares(const Store& store) {
  auto doc = store.document(kFile);
  if (!doc) return std::move(doc).take_error();
  auto it = doc->find("shares");
  if (it == doc->end()) return json::array();
  if (!it->is_array()) return core::err(std::string(kFile) + " is not readable");
  return *it;
}

core::Status write_shares(const Store& store, const json& shares) {
  return store.put_document(kFile, ordered_json{{"shares", ordered_json::parse(shares.dump())}});
}

bool pending_for(const json& share, const std::string& user_id, int64_t now) {
  return share.value("recipientId", "") == user_id && share.value("expiresUnix", int64_t{0}) > now;
}

ordered_json message_of(const json& share) {
  auto it = share.find("message");
  return it != share.end() && it->is_string() ? ordered_json(it->get<std::string>()) : ordered_json(nullptr);
}

net::HttpResponse create(const FunctionCall& call, json& shares, const User& sender) {
  const json& b = call.body;
  if (!keys_are(b, {"action", "recipient_email", "snippet_data", "message"}) || !b["recipient_email"].is_string() ||
      !(b["message"].is_string() || b["message"].is_null()) || !snippet_data_ok(b["snippet_data"]))
    return bad_request("Invalid create request");
  std::string email = normalize_email(b["recipient_email"].get<std::string>());
  auto recipient = call.store.find_user(email);
  if (!recipient) return json_error(500, recipient.error());
  if (!*recipient) return answer({{"success", false}, {"message", "Recipient not found"}});
  if ((*recipient)->id == sender.id) return answer({{"success", false}, {"message", "You cannot share with yourself"}});

  int64_t now = now_unix();
  ordered_json summary = summary_of(b["snippet_data"]);
  json share{{"id", new_uuid_v4()},
             {"senderId", sender.id},
             {"senderEmail", sender.email},
             {"recipientId", (*recipient)->id},
             {"message", b["message"]},
             {"snippetData", b["snippet_data"]},
             {"summary", json::parse(summary.dump())},
             {"createdAt", now_rfc3339()},
             {"expiresAt", rfc3339_at(now + kShareLifetimeSeconds)},
             {"expiresUnix", now + kShareLifetimeSeconds}};
  shares.push_back(share);
  if (auto st = write_shares(call.store, shares); !st) return json_error(500, st.error());
  return answer({{"success", true}, {"message", "Share sent"}, {"share_id", share["id"]}, {"summary", summary}});
}

net::HttpResponse share_snippets(const FunctionCall& call) {
  // An action that is not a string is an unknown one, answered below.
  const json* action_value = call.body.is_object() && call.body.contains("action") ? &call.body["action"] : nullptr;
  const std::string action = action_value && action_value->is_string() ? action_value->get<std::string>() : "";
  const std::string& user_id = call.session->user_id;
  auto held = call.store.lock();
  if (!held) return json_error(500, held.error());
  auto shares = read_shares(call.store);
  if (!shares) return json_error(500, shares.error());
  int64_t now = now_unix();

  if (action == "create") {
    auto users = call.store.users();
    if (!users) return json_error(500, users.error());
    auto me = std::find_if(users->begin(), users->end(), [&](const User& u) { return u.id == user_id; });
    if (me == users->end()) return refuse(401, "Invalid session", "INVALID_SESSION");
    return create(call, *shares, *me);
  }
  if (action == "list_pending") {
    if (!keys_are(call.body, {"action"})) return bad_request("Invalid list_pending request");
    ordered_json list = ordered_json::array();
    for (const auto& s : *shares) {
      if (!pending_for(s, user_id, now)) continue;
      list.push_back({{"id", s["id"]},
                      {"sender_email", s["senderEmail"]},
                      {"snippet_summary", s["summary"]},
                      {"message", message_of(s)},
                      {"created_at", s["createdAt"]},
                      {"expires_at", s["expiresAt"]}});
    }
    return answer({{"success", true}, {"shares", list}});
  }
  if (action != "get" && action != "accept" && action != "decline") return bad_request("Unknown action");
  if (!keys_are(call.body, {"action", "share_id"}) || !call.body["share_id"].is_string())
    return bad_request("Invalid " + action + " request");
  const std::string id = call.body["share_id"].get<std::string>();
  auto it = std::find_if(shares->begin(), shares->end(),
                         [&](const json& s) { return s.value("id", "") == id && pending_for(s, user_id, now); });
  if (it == shares->end()) return not_found();
  json share = *it;
  if (action == "get") {
    return answer({{"success", true},
                   {"share",
                    {{"id", share["id"]},
                     {"sender_email", share["senderEmail"]},
                     {"snippet_data", share["snippetData"]},
                     {"snippet_summary", share["summary"]},
                     {"message", message_of(share)},
                     {"created_at", share["createdAt"]}}}});
  }
  shares->erase(it);
  if (auto st = write_shares(call.store, *shares); !st) return json_error(500, st.error());
  if (action == "decline") return answer({{"success", true}, {"message", "Share declined"}});
  return answer({{"success", true},
                 {"message", "Share accepted"},
                 {"snippet_data", share["snippetData"]},
                 {"snippet_summary", share["summary"]}});
}

}  // namespace

void register_share_functions(FunctionRegistry& registry) {
  registry["share-snippets"] = Function{true, share_snippets};
}

}  // namespace quillon::local_backend

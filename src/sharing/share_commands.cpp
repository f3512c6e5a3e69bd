#include "sharing/share_commands.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/console.h"
#include "core/utf8.h"
#include "genius/genius_store.h"
#include "snippets/snippet_store.h"
#include "templates/template_store.h"

namespace quillon::sharing {

namespace {

constexpr size_t kBodyLineLimit = 500;

struct Connection {
  std::shared_ptr<net::HttpClient> client;
  ShareSession session;
};

core::Result<Connection> connect() {
  auto client = share_http_client();
  if (!client) return core::err(client.error());
  auto session = share_session_headers();
  if (!session) return core::err(session.error());
  return Connection{*client, *session};
}

template <class T>
std::vector<T> pick(const std::vector<T>& all, const std::vector<std::string>& ids) {
  std::unordered_set<std::string_view> wanted(ids.begin(), ids.end());
  std::vector<T> out;
  for (const auto& item : all)
    if (wanted.count(item.id)) out.push_back(item);
  return out;
}

// Merges the received records into `local`: an unknown id is appended (in
// the received order) and counted; a known id takes the received record only
// when its `updatedAt` is greater (compared byte by byte), so the sender's
// later edit reaches this device and an equal or older copy changes nothing.
// Answers how many ids were added.
template <class T>
size_t merge_received(std::vector<T>& local, const std::vector<T>& incoming) {
  std::unordered_map<std::string, size_t> at;
  for (size_t i = 0; i < local.size(); ++i) at.emplace(std::string(local[i].id), i);
  size_t added = 0;
  for (const auto& r : incoming) {
    auto [it, fresh] = at.emplace(std::string(r.id), local.size());
    if (fresh) {
      local.push_back(r);
      ++added;
    } else if (std::string_view(r.updatedAt) > std::string_view(local[it->second].updatedAt)) {
      local[it->second] = r;
    }
  }
  return added;
}

// The diagnostic labels of the two text-reading exchanges.
struct TextLines {
  const char* request_failed;
  const char* status;
  const char* error;
  const char* body;
  const char* parse_error;
};
constexpr TextLines kListLines{"[share] Request failed: ", "[share] Response status: ", "[share] Error response: ",
                               "[share] Response body: ", "[share] Parse error: "};
constexpr TextLines kGetLines{"[share] get_share_preview request failed: ",
                              "[share] get_share_preview response status: ", "[share] get_share_preview error: ",
                              "[share] get_share_preview response body: ",
                              "[share] get_share_preview parse error: "};

template <class R, class Read>
core::Result<R> text_exchange(const Connection& c, std::string body, std::string_view prefix, const TextLines& lines,
                              Read read) {
  auto reply = share_post(*c.client, c.session, std::move(body));
  if (!reply) {
    core::print_err("{}{}", lines.request_failed, reply.error().substr(std::string_view("Request failed: ").size()));
    return core::err(reply.error());
  }
  core::print_err("{}{}", lines.status, net::http_status_text(reply->status));
  std::string text = share_body_text(*reply);
  if (auto ok = share_status_check(*reply, prefix); !ok) {
    core::print_err("{}{}", lines.error, text);
    return core::err(ok.error());
  }
  core::print_err("{}{}", lines.body, core::utf8_cut(text, kBodyLineLimit));
  std::string detail;
  auto rec = read(text, &detail);
  if (!rec) core::print_err("{}{}", lines.parse_error, detail);
  return rec;
}

}  // namespace

core::Result<nlohmann::ordered_json> share_create_request(const std::string& recipient_email,
                                                          const std::vector<std::string>& snippet_ids,
                                                          const std::vector<std::string>& genius_ids,
                                                          const std::vector<std::string>& template_ids,
                                                          const std::optional<std::string>& message) {
  auto all_snippets = snippets::snippets_snapshot();
  if (!all_snippets) return core::err(all_snippets.error());
  auto all_genius = genius::genius_snippets_snapshot();
  if (!all_genius) return core::err(all_genius.error());
  auto all_templates = templates::templates_snapshot();
  if (!all_templates) return core::err(all_templates.error());
  ShareSnippetData data{pick(*all_snippets, snippet_ids), pick(*all_genius, genius_ids),
                        pick(*all_templates, template_ids)};
  if (data.snippets.empty() && data.geniusSnippets.empty() && data.templates.empty())
    return core::err("Nothing to share: choose at least one snippet, genius snippet or template");

  auto c = connect();
  if (!c) return core::err(c.error());
  auto reply = share_post(*c->client, c->session, share_create_body(recipient_email, data, message));
  if (!reply) return core::err(reply.error());
  if (auto ok = share_status_check(*reply, "Share request failed ("); !ok) return core::err(ok.error());
  auto rec = read_create_response(reply->body);
  if (!rec) return core::err(rec.error());

  nlohmann::ordered_json out;
  out["success"] = rec->success;
  out["message"] = rec->message;
  out["share_id"] = rec->share_id ? nlohmann::ordered_json(*rec->share_id) : nlohmann::ordered_json(nullptr);
  out["summary"] = rec->summary ? share_summary_value(*rec->summary) : nlohmann::ordered_json(nullptr);
  return out;
}

core::Result<nlohmann::ordered_json> share_list_pending() {
  auto c = connect();
  if (!c) return core::err(c.error());
  core::print_err("[share] list_pending_shares called for user: {}", c->session.user_id);
  auto rec = text_exchange<ListPendingResponse>(*c, share_action_body("list_pending"), "List pending failed (",
                                                kListLines, read_list_response);
  if (!rec) return core::err(rec.error());
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  if (rec->shares)
    for (const auto& s : *rec->shares) out.push_back(share_request_summary_value(s));
  core::print_err("[share] Found {} pending shares", out.size());
  return out;
}

core::Result<nlohmann::ordered_json> share_get_preview(const std::string& share_id) {
  core::print_err("[share] get_share_preview called for: {}", share_id);
  auto c = connect();
  if (!c) return core::err(c.error());
  auto rec = text_exchange<GetShareResponse>(*c, share_id_body("get", share_id), "Get share failed (", kGetLines,
                                             read_get_response);
  if (!rec) return core::err(rec.error());
  if (!rec->share) return core::err("Share not found");
  return share_request_value(*rec->share);
}

core::Result<ShareAddCounts> share_merge_into_stores(const ShareSnippetData& data) {
  ShareAddCounts counts;
  {
    auto guard = snippets::snippets_write();
    if (!guard) return core::err("Failed to get local snippets: " + guard.error());
    counts.snippets = merge_received(guard->data().snippets, data.snippets);
    if (auto ok = snippets::snippets_save(std::move(*guard)); !ok)
      return core::err("Failed to write file: " + ok.error());
  }
  {
    auto guard = genius::genius_store_write();
    if (!guard) return core::err("Failed to get local genius snippets: " + guard.error());
    counts.genius = merge_received(guard->data().snippets, data.geniusSnippets);
    if (auto ok = genius::genius_store_save(std::move(*guard)); !ok)
      return core::err("Failed to write file: " + ok.error());
  }
  auto added = templates::templates_merge_received(data.templates);
  if (!added) return core::err("Failed to write file: " + added.error());
  counts.templates = *added;
  return counts;
}

core::Result<nlohmann::ordered_json> share_accept(const std::string& share_id) {
  auto c = connect();
  if (!c) return core::err(c.error());
  // The content is saved here before the backend is told: a stop between the
  // two only repeats the accept, whose merge adds nothing twice (a known id
  // is never added again, and replaced only by a later copy), while the
  // other order could consume a share that never reached this device.
  auto preview = text_exchange<GetShareResponse>(*c, share_id_body("get", share_id), "Get share failed (", kGetLines,
                                                 read_get_response);
  if (!preview) return core::err(preview.error());
  if (!preview->share) return core::err("Share not found");
  auto counts = share_merge_into_stores(preview->share->snippet_data);
  if (!counts) return core::err(counts.error());

  auto reply = share_post(*c->client, c->session, share_id_body("accept", share_id));
  if (!reply) return core::err(reply.error());
  if (auto ok = share_status_check(*reply, "Accept share failed ("); !ok) return core::err(ok.error());
  auto rec = read_accept_response(reply->body);
  if (!rec) return core::err(rec.error());
  if (!rec->success) return core::err(rec->message);
  if (!rec->snippet_data) return core::err("No snippet data in response");
  auto more = share_merge_into_stores(*rec->snippet_data);
  if (!more) return core::err(more.error());
  counts->snippets += more->snippets;
  counts->genius += more->genius;
  counts->templates += more->templates;

  nlohmann::ordered_json out;
  out["success"] = true;
  out["message"] = "Snippets merged successfully";
  out["snippets_added"] = counts->snippets;
  out["genius_added"] = counts->genius;
  out["templates_added"] = counts->templates;
  return out;
}

core::Status share_decline(const std::string& share_id) {
  auto c = connect();
  if (!c) return core::err(c.error());
  auto reply = share_post(*c->client, c->session, share_id_body("decline", share_id));
  if (!reply) return core::err(reply.error());
  return share_status_check(*reply, "Decline share failed (");
}

}  // namespace quillon::sharing

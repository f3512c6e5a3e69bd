#include "local_backend/auth_routes.h"

#include <algorithm>
#include <chrono>
#include <map>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "core/clock.h"
#include "core/env.h"
#include "local_backend/account_common.h"
#include "local_backend/local_backend.h"
#include "local_backend/oauth_records.h"

namespace quillon::local_backend {

namespace {

constexpr const char* kResetsFile = "resets.json";

// --- Pages -------------------------------------------------------------------

std::string html_escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

net::HttpResponse page(int status, std::string_view title, const std::string& body) {
  net::HttpResponse r;
  r.status = status;
  r.content_type = "text/html; charset=utf-8";
  r.body = fmt::format(
      "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>{0}</title><style>"
      "body{{font:16px/1.5 sans-serif;max-width:420px;margin:64px auto;padding:0 16px;color:#222}}"
      "label{{display:block;margin:12px 0 4px}}input{{width:100%;padding:8px;box-sizing:border-box}}"
      "button{{margin-top:16px;padding:8px 16px}}.muted{{color:#666}}.error{{color:#b00020}}"
      "</style></head><body><h1>{0}</h1>{1}</body></html>",
      html_escape(title), body);
  return r;
}

net::HttpResponse redirect(const std::string& location) {
  net::HttpResponse r;
  r.status = 302;
  r.content_type = "text/plain; charset=utf-8";
  r.headers.emplace_back("Location", location);
  return r;
}

net::HttpResponse auth_error(int status, std::string_view error, std::string_view description) {
  return net::HttpResponse::json(status,
                                 nlohmann::json{{"error", error}, {"error_description", description}}.dump());
}

net::HttpResponse msg_error(int status, std::string_view msg) {
  return net::HttpResponse::json(status, nlohmann::json{{"code", status}, {"msg", msg}}.dump());
}

std::string hidden(std::string_view name, std::string_view value) {
  return fmt::format("<input type=\"hidden\" name=\"{}\" value=\"{}\">", html_escape(name), html_escape(value));
}

// --- Addresses ----------------------------------------------------------------

// http://localhost:<port>/... or http://127.0.0.1:<port>/...: where the
// sign-in page may send the browser back to.
bool loopback_redirect(std::string_view url) {
  for (std::string_view prefix : {"http://localhost:", "http://127.0.0.1:"}) {
    if (!url.starts_with(prefix)) continue;
    std::string_view rest = url.substr(prefix.size());
    size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    return digits > 0 && digits <= 5 && digits < rest.size() && rest[digits] == '/';
  }
  return false;
}

// A place the reset page may link back to: https, or http on this machine.
bool safe_link(std::string_view url) {
  return url.starts_with("https://") || url.starts_with("http://localhost") || url.starts_with("http://127.0.0.1");
}

std::string with_param(const std::string& url, std::string_view params) {
  return url + (url.find('?') == std::string::npos ? "?" : "&") + std::string(params);
}

std::map<std::string, std::string> form_fields(std::string_view body) {
  std::map<std::string, std::string> out;
  while (!body.empty()) {
    size_t amp = body.find('&');
    std::string_view pair = body.substr(0, amp);
    size_t eq = pair.find('=');
    if (eq != std::string_view::npos)
      out[net::percent_decode(pair.substr(0, eq))] = net::percent_decode(pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    body.remove_prefix(amp + 1);
  }
  return out;
}

std::string provider_name(std::string_view wire) { return wire == "google" ? "Google" : "Microsoft"; }

// --- authorize ------------------------------------------------------------------

net::HttpResponse authorize(const net::HttpRequest& req, const Store& store) {
  std::string provider = req.query_param("provider").value_or("");
  std::string redirect_to = req.query_param("redirect_to").value_or("");
  std::string challenge = req.query_param("code_challenge").value_or("");
  std::string method = req.query_param("code_challenge_method").value_or("");
  if (provider != "google" && provider != "azure")
    return page(400, "Sign-in failed", "<p class=\"error\">Unsupported provider.</p>");
  if (!loopback_redirect(redirect_to))
    return page(400, "Sign-in failed", "<p class=\"error\">The redirect address is not allowed.</p>");
  if (challenge.empty() || method != "S256")
    return page(400, "Sign-in failed", "<p class=\"error\">A code challenge with method S256 is required.</p>");

  std::string email = normalize_email(req.query_param("email").value_or(""));
  if (email.empty()) {
    std::string fields;
    for (const char* name : {"provider", "redirect_to", "code_challenge", "code_challenge_method", "flow_type", "prompt"})
      if (auto v = req.query_param(name)) fields += hidden(name, *v);
    std::string cancel =
        with_param(redirect_to, "error=access_denied&error_description=" + net::percent_encode("The sign-in was cancelled"));
    return page(200, "Sign in with " + provider_name(provider),
                fmt::format("<p class=\"muted\">Local backend: this page stands for {0}'s sign-in.</p>"
                            "<form method=\"get\" action=\"/auth/v1/authorize\">{1}"
                            "<label for=\"email\">{0} account e-mail</label>"
                            "<input id=\"email\" name=\"email\" type=\"email\" required autofocus>"
                            "<button type=\"submit\">Continue</button></form>"
                            "<p><a id=\"cancel\" href=\"{2}\">Cancel</a></p>",
                            provider_name(provider), fields, html_escape(cancel)));
  }
  if (email.find('@') == std::string::npos)
    return page(400, "Sign-in failed", "<p class=\"error\">Enter the account's e-mail address.</p>");

  auto held = store.lock();
  if (!held) return json_error(500, held.error());
  auto doc = oauth_doc_read(store);
  if (!doc) return json_error(500, doc.error());
  int64_t now = now_unix();
  OAuthCode code{new_secret_hex(), challenge, provider, email, now + kCodeLifetimeSeconds};
  doc->codes.push_back(code);
  if (auto st = oauth_doc_write(store, std::move(*doc), now); !st) return json_error(500, st.error());
  return redirect(with_param(redirect_to, "code=" + code.code));
}

// --- token ------------------------------------------------------------------------

net::HttpResponse token_pkce(const net::HttpRequest& req, const Store& store) {
  auto body = nlohmann::json::parse(req.body, nullptr, /*allow_exceptions=*/false);
  std::string code = body_string(body, "auth_code");
  std::string verifier = body_string(body, "code_verifier");
  auto held = store.lock();
  if (!held) return json_error(500, held.error());
  auto doc = oauth_doc_read(store);
  if (!doc) return json_error(500, doc.error());
  int64_t now = now_unix();
  auto it = std::find_if(doc->codes.begin(), doc->codes.end(),
                         [&](const OAuthCode& c) { return !code.empty() && c.code == code && c.expires_at > now; });
  if (it == doc->codes.end()) return auth_error(400, "invalid_grant", "invalid flow state, no valid flow state found");
  // A code is spent by its first use, whatever the verifier.
  OAuthCode spent = *it;
  doc->codes.erase(it);
  std::optional<net::HttpResponse> refusal;
  if (s256_challenge(verifier) != spent.challenge)
    refusal = auth_error(400, "invalid_grant", "code challenge does not match previously saved code verifier");

  AccessToken token;
  if (!refusal) {
    auto user = store.find_user(spent.email);
    if (!user) return json_error(500, user.error());
    token = AccessToken{new_secret_hex(), *user ? (*user)->id : new_uuid_v4(), spent.email, spent.provider,
                        now + kAccessTokenLifetimeSeconds};
    doc->tokens.push_back(token);
  }
  if (auto st = oauth_doc_write(store, std::move(*doc), now); !st) return json_error(500, st.error());
  if (refusal) return *refusal;
  nlohmann::ordered_json j{{"access_token", token.token},
                           {"token_type", "bearer"},
                           {"expires_in", kAccessTokenLifetimeSeconds},
                           {"user", {{"id", token.user_id}, {"email", token.email}}}};
  return net::HttpResponse::json(200, j.dump());
}

// --- recover and reset ----------------------------------------------------------------

struct ResetRequest {
  std::string email;
  int64_t at = 0;
};
struct ResetToken {
  std::string token, user_id;
  int64_t expires_at = 0;
};
struct ResetsDoc {
  std::vector<ResetRequest> requests;
  std::vector<ResetToken> tokens;
};

core::Result<ResetsDoc> resets_read(const Store& store) {
  auto j = store.document(kResetsFile);
  if (!j) return std::move(j).take_error();
  const core::Error unreadable = core::err(std::string(kResetsFile) + " is not readable");
  ResetsDoc doc;
  auto text = [](const nlohmann::json& o, const char* k, std::string& out) {
    auto it = o.find(k);
    if (it == o.end() || !it->is_string()) return false;
    out = it->get<std::string>();
    return true;
  };
  auto integer = [](const nlohmann::json& o, const char* k, int64_t& out) {
    auto it = o.find(k);
    if (it == o.end() || !it->is_number_integer()) return false;
    out = it->get<int64_t>();
    return true;
  };
  if (auto r = j->find("requests"); r != j->end()) {
    if (!r->is_array()) return unreadable;
    for (const auto& e : *r) {
      ResetRequest one;
      if (!e.is_object() || !text(e, "email", one.email) || !integer(e, "at", one.at)) return unreadable;
      doc.requests.push_back(std::move(one));
    }
  }
  if (auto t = j->find("tokens"); t != j->end()) {
    if (!t->is_array()) return unreadable;
    for (const auto& e : *t) {
      ResetToken one;
      if (!e.is_object() || !text(e, "token", one.token) || !text(e, "userId", one.user_id) ||
          !integer(e, "expiresAt", one.expires_at))
        return unreadable;
      doc.tokens.push_back(std::move(one));
    }
  }
  return doc;
}

core::Status resets_write(const Store& store, ResetsDoc doc, int64_t now) {
  std::erase_if(doc.requests, [now](const ResetRequest& r) { return r.at <= now - kRecoverWindowSeconds; });
  std::erase_if(doc.tokens, [now](const ResetToken& t) { return t.expires_at <= now; });
  nlohmann::ordered_json j;
  j["requests"] = nlohmann::ordered_json::array();
  for (const auto& r : doc.requests) j["requests"].push_back({{"email", r.email}, {"at", r.at}});
  j["tokens"] = nlohmann::ordered_json::array();
  for (const auto& t : doc.tokens)
    j["tokens"].push_back({{"token", t.token}, {"userId", t.user_id}, {"expiresAt", t.expires_at}});
  return store.put_document(kResetsFile, j);
}

core::Status write_mail(const Store& store, const std::string& to, const std::string& link) {
  // The outbox stands for a mail server: without a data folder nothing is sent.
  if (store.dir().empty()) return core::ok_status();
  auto now = std::chrono::time_point_cast<std::chrono::seconds>(core::clock().utc_now());
  auto folder = store.dir() / "mail";
  if (auto st = core::env().create_dirs(folder, core::kPrivateDirMode); !st) return st;
  std::string name = fmt::format("{:%Y%m%dT%H%M%S}Z-{}.txt", now, new_secret_hex().substr(0, 8));
  std::string text = fmt::format(
      "To: {}\nSubject: Reset your password\n\n"
      "Someone asked to reset the password of your account. Open this link to choose a new one:\n\n{}\n\n"
      "The link works once, for one hour. If you did not ask for it, ignore this mail.\n",
      to, link);
  return core::env().write_file_atomic(folder / name, text);
}

net::HttpResponse recover(const net::HttpRequest& req, const Store& store) {
  auto body = nlohmann::json::parse(req.body, nullptr, /*allow_exceptions=*/false);
  std::string email = normalize_email(body_string(body, "email"));
  if (email.find('@') == std::string::npos) return msg_error(400, "Unable to validate email address: invalid format");
  std::string redirect_to = req.query_param("redirect_to").value_or("");

  auto held = store.lock();
  if (!held) return json_error(500, held.error());
  auto doc = resets_read(store);
  if (!doc) return json_error(500, doc.error());
  int64_t now = now_unix();
  size_t recent = std::count_if(doc->requests.begin(), doc->requests.end(), [&](const ResetRequest& r) {
    return r.email == email && r.at > now - kRecoverWindowSeconds;
  });
  if (recent >= kRecoverLimit)
    return msg_error(429, "For security purposes, you can only request this a few times every 10 minutes");
  doc->requests.push_back({email, now});
  auto user = store.find_user(email);
  if (!user) return json_error(500, user.error());
  if (*user) {
    ResetToken t{new_secret_hex(), (*user)->id, now + kResetTokenLifetimeSeconds};
    doc->tokens.push_back(t);
    // The Host header was checked to name this server.
    std::string link = "http://" + req.header("host") + "/auth/v1/reset?token=" + t.token;
    if (safe_link(redirect_to)) link += "&redirect_to=" + net::percent_encode(redirect_to);
    if (auto st = write_mail(store, email, link); !st) return json_error(500, st.error());
  }
  if (auto st = resets_write(store, std::move(*doc), now); !st) return json_error(500, st.error());
  return net::HttpResponse::json(200, "{}");
}

net::HttpResponse reset_form(const std::string& token, const std::string& redirect_to, const std::string& error) {
  return page(200, "Choose a new password",
              fmt::format("<form method=\"post\" action=\"/auth/v1/reset\">{}{}"
                          "<label for=\"password\">New password</label>"
                          "<input id=\"password\" name=\"password\" type=\"password\" minlength=\"6\" required>"
                          "<label for=\"confirm\">Confirm new password</label>"
                          "<input id=\"confirm\" name=\"confirm\" type=\"password\" minlength=\"6\" required>"
                          "{}<button type=\"submit\">Set password</button></form>",
                          hidden("token", token), hidden("redirect_to", redirect_to),
                          error.empty() ? "" : "<p class=\"error\">" + html_escape(error) + "</p>"));
}

net::HttpResponse reset(const net::HttpRequest& req, const Store& store) {
  const bool post = req.method == "POST";
  auto fields = post ? form_fields(req.body) : std::map<std::string, std::string>{};
  std::string token = post ? fields["token"] : req.query_param("token").value_or("");
  std::string redirect_to = post ? fields["redirect_to"] : req.query_param("redirect_to").value_or("");
  if (!safe_link(redirect_to)) redirect_to.clear();

  auto held = store.lock();
  if (!held) return json_error(500, held.error());
  auto doc = resets_read(store);
  if (!doc) return json_error(500, doc.error());
  int64_t now = now_unix();
  auto it = std::find_if(doc->tokens.begin(), doc->tokens.end(),
                         [&](const ResetToken& t) { return !token.empty() && t.token == token && t.expires_at > now; });
  if (it == doc->tokens.end())
    return page(400, "Link expired", "<p class=\"error\">This reset link is invalid or has expired.</p>");
  if (!post) return reset_form(token, redirect_to, "");

  const std::string& password = fields["password"];
  size_t chars = 0;
  for (char c : password)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
  if (chars < 6) return reset_form(token, redirect_to, "Password must be at least 6 characters");
  if (password != fields["confirm"]) return reset_form(token, redirect_to, "Passwords do not match");

  auto users = store.users();
  if (!users) return json_error(500, users.error());
  auto u = std::find_if(users->begin(), users->end(), [&](const User& x) { return x.id == it->user_id; });
  if (u == users->end())
    return page(400, "Link expired", "<p class=\"error\">This reset link is invalid or has expired.</p>");
  auto hash = hash_password(password);
  if (!hash) return json_error(500, hash.error());
  u->password_hash = *hash;
  if (auto st = store.put_users(*users); !st) return json_error(500, st.error());
  // The old password's sessions end with it.
  auto sessions = store.sessions();
  if (!sessions) return json_error(500, sessions.error());
  std::erase_if(*sessions, [&](const Session& s) { return s.user_id == u->id; });
  if (auto st = store.put_sessions(*sessions); !st) return json_error(500, st.error());
  doc->tokens.erase(it);
  if (auto st = resets_write(store, std::move(*doc), now); !st) return json_error(500, st.error());
  std::string back = redirect_to.empty() ? "" : "<p><a href=\"" + html_escape(redirect_to) + "\">Continue</a></p>";
  return page(200, "Password updated", "<p>Your password has been updated. You can sign in with it now.</p>" + back);
}

}  // namespace

net::HttpResponse auth_route(const net::HttpRequest& req, std::string_view route, const Store& store,
                             bool api_key_ok) {
  if (route == "authorize") {
    if (req.method != "GET") return json_error(405, "method not allowed");
    return authorize(req, store);
  }
  if (route == "reset") {
    if (req.method != "GET" && req.method != "POST") return json_error(405, "method not allowed");
    return reset(req, store);
  }
  if (route == "token" || route == "recover") {
    if (req.method != "POST") return json_error(405, "method not allowed");
    if (!api_key_ok) return msg_error(401, "Invalid API key");
    if (route == "recover") return recover(req, store);
    // The grant types this service answers; each has its own handler.
    std::string grant = req.query_param("grant_type").value_or("");
    if (grant == "pkce") return token_pkce(req, store);
    return auth_error(400, "unsupported_grant_type", "unsupported grant type: " + grant);
  }
  return json_error(404, "not found");
}

}  // namespace quillon::local_backend

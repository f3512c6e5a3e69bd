#include "local_backend/oauth_records.h"

#include <algorithm>

namespace quillon::local_backend {

namespace {

constexpr const char* kFile = "oauth.json";

bool text(const nlohmann::json& o, const char* key, std::string& out) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool integer(const nlohmann::json& o, const char* key, int64_t& out) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_number_integer()) return false;
  out = it->get<int64_t>();
  return true;
}

}  // namespace

core::Result<OAuthDoc> oauth_doc_read(const Store& store) {
  auto j = store.document(kFile);
  if (!j) return std::move(j).take_error();
  const core::Error unreadable = core::err(std::string(kFile) + " is not readable");
  OAuthDoc doc;
  if (auto codes = j->find("codes"); codes != j->end()) {
    if (!codes->is_array()) return unreadable;
    for (const auto& c : *codes) {
      OAuthCode one;
      if (!c.is_object() || !text(c, "code", one.code) || !text(c, "challenge", one.challenge) ||
          !text(c, "provider", one.provider) || !text(c, "email", one.email) || !integer(c, "expiresAt", one.expires_at))
        return unreadable;
      doc.codes.push_back(std::move(one));
    }
  }
  if (auto tokens = j->find("accessTokens"); tokens != j->end()) {
    if (!tokens->is_array()) return unreadable;
    for (const auto& t : *tokens) {
      AccessToken one;
      if (!t.is_object() || !text(t, "token", one.token) || !text(t, "userId", one.user_id) ||
          !text(t, "email", one.email) || !text(t, "provider", one.provider) || !integer(t, "expiresAt", one.expires_at))
        return unreadable;
      doc.tokens.push_back(std::move(one));
    }
  }
  return doc;
}

core::Status oauth_doc_write(const Store& store, OAuthDoc doc, int64_t now) {
  std::erase_if(doc.codes, [now](const OAuthCode& c) { return c.expires_at <= now; });
  std::erase_if(doc.tokens, [now](const AccessToken& t) { return t.expires_at <= now; });
  nlohmann::ordered_json j;
  j["codes"] = nlohmann::ordered_json::array();
  for (const auto& c : doc.codes)
    j["codes"].push_back({{"code", c.code}, {"challenge", c.challenge}, {"provider", c.provider},
                          {"email", c.email}, {"expiresAt", c.expires_at}});
  j["accessTokens"] = nlohmann::ordered_json::array();
  for (const auto& t : doc.tokens)
    j["accessTokens"].push_back({{"token", t.token}, {"userId", t.user_id}, {"email", t.email},
                                 {"provider", t.provider}, {"expiresAt", t.expires_at}});
  return store.put_document(kFile, j);
}

}  // namespace quillon::local_backend

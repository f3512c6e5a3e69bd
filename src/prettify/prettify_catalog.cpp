#include "prettify/prettify_catalog.h"

#include <algorithm>
#include <cstdio>

#include "app/logger.h"
#include "auth/auth_session.h"
#include "core/clock.h"
#include "core/json_record.h"
#include "core/strict_json.h"
#include "core/utf8.h"
#include "net/backend_config.h"
#include "net/http_client_proxy.h"

namespace quillon::prettify {

namespace {

namespace jk = core::json_kinds;
using enum core::JsonPresence;
using enum core::JsonWhenEmpty;

constexpr const char* kFunction = "prettify";
constexpr const char* kStage = "catalog";

struct Envelope {
  bool success = false;
  std::optional<std::string> error, error_code;
};
constexpr core::JsonField<Envelope> kEnvelopeFields[] = {
    core::json_field<&Envelope::success>("success"),
    core::json_field<&Envelope::error, jk::Opt<jk::Str>>("error"),
    core::json_field<&Envelope::error_code, jk::Opt<jk::Str>>("error_code"),
};
constexpr core::JsonRecordShape<Envelope> kEnvelope{"struct PrettifyEnvelope", kEnvelopeFields};

constexpr core::JsonField<Limits> kLimitsFields[] = {
    core::json_field<&Limits::maxTextChars>("maxTextChars"),
    core::json_field<&Limits::maxDim>("maxDim"),
    core::json_field<&Limits::maxPixels>("maxPixels"),
};
constexpr core::JsonRecordShape<Limits> kLimits{"struct Limits", kLimitsFields};

struct Catalog {
  std::optional<Limits> limits;
};
constexpr core::JsonField<Catalog> kCatalogFields[] = {
    core::json_field<&Catalog::limits, jk::Opt<jk::Record<kLimits>>>("limits"),
};
constexpr core::JsonRecordShape<Catalog> kCatalog{"struct Catalog", kCatalogFields};

void log(app::LogLevel level, const std::string& message) { app::session_log_line(level, "prettify", message); }

// The debug form of an optional text: None, or Some("…") with quotes,
// backslashes and control characters escaped.
std::string debug_form(const std::optional<std::string>& s) {
  if (!s) return "None";
  std::string out = "Some(\"";
  for (unsigned char c : *s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u{%x}", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\")";
}

// Line and column (1-based) of a byte index.
std::pair<size_t, size_t> line_col(std::string_view text, size_t index) {
  size_t line = 1, col = 1;
  for (size_t i = 0; i < index && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
  }
  return {line, col};
}

}  // namespace

core::Result<nlohmann::ordered_json> prettify_catalog_with(const CatalogRequest& req) {
  if (!req.verified) return core::err("Not authenticated");
  if (!req.token || !req.user_id) return core::err("Not signed in");
  auto client = req.client();
  if (!client) return core::err(client.error());

  net::ClientRequest r;
  r.method = "POST";
  r.url = req.url;
  r.headers = {{"apikey", req.anon_key},
               {"Authorization", "Bearer " + req.anon_key},
               {"x-session-token", *req.token},
               {"x-user-id", *req.user_id},
               {"Content-Type", "application/json"}};
  r.body = R"({"action":"catalog"})";
  r.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(kCatalogTimeout);
  auto sent = (*client)->send(r);
  if (!sent) {
    log(app::LogLevel::Error, std::string(kStage) + " request failed: " + sent.error());
    if (net::http_error_is_timeout(sent.error())) return core::err(std::string("Prettify timed out during ") + kStage);
    return core::err("Prettify could not be reached (" + sent.error() + ")");
  }
  const int status = sent->status;
  const std::string& body = sent->body;
  const std::string code = std::to_string(status);

  auto doc = core::parse_json(body, core::JsonForm::Text);
  Envelope env;
  core::JsonStatus env_read = doc ? core::json_read_record(*doc, core::JsonForm::Text, kEnvelope, env)
                                  : core::JsonStatus(doc.error());
  if (!env_read) {
    log(app::LogLevel::Error, std::string(kStage) + " unparseable response (" + code +
                                  "): " + core::json_error_text(env_read.error(), body));
    return core::err("Prettify returned an unreadable response (" + code + ")");
  }
  const bool ok_status = status >= 200 && status <= 299;
  if (!ok_status || !env.success) {
    log(app::LogLevel::Error,
        std::string(kStage) + " rejected: status=" + code + " code=" + debug_form(env.error_code));
    if (!ok_status) log(app::LogLevel::Debug, std::string(kStage) + " error body was: " + std::string(core::utf8_first_chars(body, kBodyLogChars)));
    if (env.error) return core::err(*env.error);
    return core::err("Prettify rejected the request (HTTP " + code + ")");
  }
  Catalog cat;
  if (auto st = core::json_read_record(*doc, core::JsonForm::Text, kCatalog, cat); !st) {
    const std::string text = core::json_error_text(st.error(), body);
    if (text.find("missing field") != std::string::npos) {
      log(app::LogLevel::Error, std::string(kStage) + " response breaks the contract: " + text);
      return core::err(std::string("Prettify's ") + kStage + " response was missing a field (" + text + ")");
    }
    auto [line, col] = line_col(body, st.error().index);
    log(app::LogLevel::Error, std::string(kStage) + " response did not decode: Data at line " + std::to_string(line) +
                                  " col " + std::to_string(col));
    log(app::LogLevel::Debug, std::string(kStage) + " body was: " + std::string(core::utf8_first_chars(body, kBodyLogChars)));
    return core::err(std::string("Prettify returned a malformed ") + kStage + " response");
  }
  nlohmann::ordered_json out;
  out["limits"] = cat.limits ? core::json_record_ordered_value(kLimits, *cat.limits) : nlohmann::ordered_json(nullptr);
  return out;
}

core::Result<nlohmann::ordered_json> prettify_catalog() {
  CatalogRequest req;
  req.verified = auth::session_verified_recently();
  req.token = auth::session_token_current();
  req.user_id = auth::current_user_id();
  req.url = net::backend_function_url(kFunction);
  req.anon_key = net::backend_config().anon_key;
  req.client = net::http_client_cached;
  return prettify_catalog_with(req);
}

void prettify_warmup_with(const std::string& url, const std::string& anon_key,
                          const core::Result<std::shared_ptr<net::HttpClient>>& client) {
  if (!client) return;
  net::ClientRequest r;
  r.method = "OPTIONS";
  r.url = url;
  r.headers = {{"apikey", anon_key}};
  r.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(kWarmupTimeout);
  const auto start = core::clock().now();
  auto reply = (*client)->send(r);
  if (!reply) {
    log(app::LogLevel::Warn, "warm-up failed: " + reply.error());
    return;
  }
  std::string worker = reply->header("x-worker");
  const bool plain = !worker.empty() && std::all_of(worker.begin(), worker.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f;
  });
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(core::clock().now() - start).count();
  log(app::LogLevel::Info, "warm-up: status=" + std::to_string(reply->status) + " worker=" + (plain ? worker : "-") +
                               " took_ms=" + std::to_string(ms));
}

void prettify_warmup() {
  prettify_warmup_with(net::backend_function_url(kFunction), net::backend_config().anon_key, net::http_client_cached());
}

core::ThreadGroup& prettify_warmup_threads() {
  static core::ThreadGroup* group = new core::ThreadGroup("prettify-warmup");
  return *group;
}

void prettify_warmup_spawn() {
  if (auto st = prettify_warmup_threads().spawn(prettify_warmup); !st)
    log(app::LogLevel::Warn, "warm-up failed: " + st.error());
}

}  // namespace quillon::prettify

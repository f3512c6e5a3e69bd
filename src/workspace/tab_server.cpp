#include "workspace/tab_server.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "app/logger.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/json_record.h"
#include "core/strict_json.h"
#include "core/utf8.h"
#include "crypto/digest.h"
#include "net/loopback_server.h"
#include "settings/store/settings_store.h"
#include "workspace/tab_server_key.h"

namespace quillon::workspace {

namespace {

using nlohmann::json;
using core::JsonForm;
using core::json_field;
using enum core::JsonPresence;
namespace jk = core::json_kinds;

using T = BrowserTab;
constexpr core::JsonField<T> kTabFields[] = {
    json_field<&T::title>("title", Required),
    json_field<&T::url>("url"),
    json_field<&T::active>("active"),
};
constexpr core::JsonRecordShape<T> kTab{"struct BrowserTab", kTabFields};

using W = BrowserWindowTabs;
constexpr core::JsonField<W> kWindowFields[] = {
    json_field<&W::browser>("browser"),
    json_field<&W::id>("id", Required),
    json_field<&W::left>("left", Required),
    json_field<&W::top>("top", Required),
    json_field<&W::width>("width", Required),
    json_field<&W::height>("height", Required),
    json_field<&W::state>("state"),
    json_field<&W::tabs, jk::List<jk::Record<kTab>>>("tabs", Required),
};
constexpr core::JsonRecordShape<W> kWindow{"struct BrowserWindowTabs", kWindowFields};

using P = TabPushPayload;
constexpr core::JsonField<P> kPushFields[] = {
    json_field<&P::browser>("browser", Required),
    json_field<&P::windows, jk::List<jk::Record<kWindow>>>("windows", Required),
};
constexpr core::JsonRecordShape<P> kPush{"struct TabPushPayload", kPushFields};

using I = ExtContextInner;
constexpr core::JsonField<I> kInnerFields[] = {
    json_field<&I::available>("available"),
    json_field<&I::element_type>("element_type"),
    json_field<&I::text_before_caret>("text_before_caret"),
    json_field<&I::text_after_caret>("text_after_caret"),
    json_field<&I::text_length>("text_length"),
    json_field<&I::has_selection>("has_selection"),
    json_field<&I::ctx_schema>("ctx_schema"),
};
constexpr core::JsonRecordShape<I> kInner{"struct ExtContextInner", kInnerFields};

using D = DictationContextPayload;
constexpr core::JsonField<D> kContextFields[] = {
    json_field<&D::browser>("browser"),
    json_field<&D::request_id>("request_id"),
    json_field<&D::url>("url"),
    json_field<&D::host>("host"),
    json_field<&D::context, jk::Record<kInner>>("context"),
    json_field<&D::pushed_at_ms>("pushed_at_ms"),
};
constexpr core::JsonRecordShape<D> kContext{"struct DictationContextPayload", kContextFields};

template <class R>
core::Result<R> parse_text(std::string_view text, const core::JsonRecordShape<R>& shape) {
  auto tree = core::parse_json(text, JsonForm::Text);
  if (!tree) return core::err(core::json_error_text(tree.error(), text));
  auto r = core::json_read_new(*tree, JsonForm::Text, shape);
  if (!r) return core::err(core::json_error_text(r.error(), text));
  return std::move(*r);
}

constexpr std::string_view kExtensionSchemes[] = {"chrome-extension://", "moz-extension://",
                                                  "safari-web-extension://"};

bool extension_origin(std::string_view origin) {
  for (auto scheme : kExtensionSchemes)
    if (origin.size() > scheme.size() && origin.starts_with(scheme)) return true;
  return false;
}

net::HttpResponse reply(int status, std::string body) { return net::HttpResponse::json(status, std::move(body)); }

net::HttpResponse error(int status, const std::string& text) {
  return reply(status, json{{"error", text}}.dump(-1, ' ', false, json::error_handler_t::replace));
}

net::HttpResponse ok() { return reply(200, R"({"ok":true})"); }

// The CORS headers every answer to an allowed caller carries, in this order
// after the content type.
net::HttpResponse with_cors(net::HttpResponse r, const net::HttpRequest& req) {
  const std::string origin = req.header("origin");
  if (!origin.empty()) r.headers.emplace_back("Access-Control-Allow-Origin", origin);
  r.headers.emplace_back("Access-Control-Allow-Headers", std::string("Content-Type, ") + kTabsKeyHeader);
  r.headers.emplace_back("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
  if (!origin.empty()) r.headers.emplace_back("Vary", "Origin");
  return r;
}

bool key_matches(const std::string& given, const std::string& key) {
  return !key.empty() && crypto::equal_in_constant_time(crypto::as_bytes(given), crypto::as_bytes(key));
}

const char* yes_no(bool b) { return b ? "true" : "false"; }

}  // namespace

struct TabServer::Session {
  bool stopped = false;  // under queue_mu_
};

core::Result<TabPushPayload> tab_push_parse(std::string_view text) { return parse_text(text, kPush); }

core::Result<DictationContextPayload> dictation_context_parse(std::string_view text) {
  return parse_text(text, kContext);
}

uint32_t dictation_pull_timeout(std::string_view target) {
  uint32_t timeout = kPullDefaultTimeoutS;
  if (auto q = target.find('?'); q != std::string_view::npos) {
    std::string_view rest = target.substr(q + 1);
    while (true) {
      const size_t amp = rest.find('&');
      std::string_view piece = rest.substr(0, amp);
      if (auto eq = piece.find('='); eq != std::string_view::npos && piece.substr(0, eq) == "timeout") {
        std::string_view v = piece.substr(eq + 1);
        bool digits = !v.empty() && v.size() <= 10;
        uint64_t n = 0;
        for (char c : v) {
          if (c < '0' || c > '9') digits = false;
          else n = n * 10 + static_cast<uint64_t>(c - '0');
        }
        if (digits && n <= UINT32_MAX) {
          timeout = static_cast<uint32_t>(n);
          break;
        }
      }
      if (amp == std::string_view::npos) break;
      rest = rest.substr(amp + 1);
    }
  }
  return std::min(timeout, kPullMaxTimeoutS);
}

TabServer::TabServer(std::string key) : key_(std::move(key)) {}

TabServer::~TabServer() { stop(); }

bool TabServer::end_session_locked() {
  if (session_) {
    {
      std::lock_guard q(queue_mu_);
      session_->stopped = true;
    }
    queue_cv_.notify_all();
  }
  std::unique_ptr<net::LoopbackServer> running = std::move(server_);
  session_.reset();
  if (running) running->stop();
  {
    std::lock_guard w(windows_mu_);
    windows_.clear();
  }
  if (running) core::print_out("[TabServer] Server thread exiting");
  return running != nullptr;
}

core::Status TabServer::start(uint16_t port) {
  core::DeferredLines lines;  // printed once the lock is released
  std::lock_guard g(server_mu_);
  // The old session ends (its polls wake, its server closes) before the new
  // one binds.
  if (end_session_locked()) core::print_out("[TabServer] Stopped");
  auto session = std::make_shared<Session>();
  net::HttpService service;
  service.router = [this, session](const net::HttpRequest& head) -> net::RouteDecision {
    const std::string origin = head.header("origin");
    if (!origin.empty() && !extension_origin(origin)) return net::RouteDecision::refuse(error(403, "Forbidden"));
    if (head.method == "OPTIONS") return net::RouteDecision::refuse(with_cors(reply(204, ""), head));
    if (!key_matches(head.header("x-quillon-tabs-key"), key_))
      return net::RouteDecision::refuse(with_cors(error(403, "Forbidden"), head));
    const size_t limit = head.method == "POST" ? kTabServerBodyLimit : 0;
    if (head.method == "GET" && head.target.starts_with("/dictation-pull"))
      return net::RouteDecision::to(0, [this, session](const net::HttpRequest& r) {
        return with_cors(pull(r, session), r);
      });
    return net::RouteDecision::to(limit, [this](const net::HttpRequest& r) { return with_cors(answer(r), r); });
  };
  net::LoopbackOptions options;
  options.name = "tab-server";
  std::string last_error;
  for (int attempt = 0; attempt < kTabServerBindAttempts; ++attempt) {
    if (attempt > 0) core::clock().sleep_for(kTabServerBindRetry);
    auto started = net::LoopbackServer::start(port, service, options);
    if (started) {
      server_ = std::move(*started);
      session_ = session;
      port_ = server_->port();
      core::print_out("[TabServer] Listening on 127.0.0.1:{}", port_);
      return {};
    }
    last_error = started.error();
  }
  return core::err("Failed to start tab server on 127.0.0.1:" + std::to_string(port) + ": " + last_error);
}

void TabServer::stop() {
  core::DeferredLines lines;  // printed once the lock is released
  std::lock_guard g(server_mu_);
  (void)end_session_locked();
  core::print_out("[TabServer] Stopped");
}

bool TabServer::running() const {
  std::lock_guard g(server_mu_);
  return server_ != nullptr;
}

uint16_t TabServer::port() const {
  std::lock_guard g(server_mu_);
  return port_;
}

std::vector<BrowserWindowTabs> TabServer::windows() const {
  std::lock_guard g(windows_mu_);
  return windows_;
}

std::optional<DictationContextPayload> TabServer::last_context() const {
  std::lock_guard g(context_mu_);
  return context_;
}

void TabServer::request_context(std::string request_id) {
  {
    std::lock_guard g(queue_mu_);
    queue_.push_back(std::move(request_id));
  }
  queue_cv_.notify_all();
}

void TabServer::await_context(std::string request_id, std::function<void(const DictationContextPayload&)> reply_fn) {
  std::lock_guard g(waiters_mu_);
  waiters_[std::move(request_id)] = std::move(reply_fn);
}

net::HttpResponse TabServer::pull(const net::HttpRequest& req, const std::shared_ptr<Session>& session) {
  const uint32_t timeout = dictation_pull_timeout(req.target);
  const auto deadline = core::clock().now() + std::chrono::seconds(timeout);
  std::unique_lock lk(queue_mu_);
  core::clock().wait_until(lk, queue_cv_, deadline, [&] { return !queue_.empty() || session->stopped; });
  if (queue_.empty() || session->stopped) return reply(204, "");
  std::string id = std::move(queue_.front());
  queue_.pop_front();
  lk.unlock();
  return reply(200, json{{"request_id", id}}.dump(-1, ' ', false, json::error_handler_t::replace));
}

net::HttpResponse TabServer::push_tabs(const std::string& body) {
  auto payload = tab_push_parse(body);
  if (!payload) return error(400, "Invalid JSON: " + payload.error());
  size_t tabs = 0;
  for (auto& w : payload->windows) {
    tabs += w.tabs.size();
    w.browser = payload->browser;
  }
  const size_t count = payload->windows.size();
  {
    std::lock_guard g(windows_mu_);
    std::erase_if(windows_, [&](const BrowserWindowTabs& w) { return w.browser == payload->browser; });
    for (auto& w : payload->windows) windows_.push_back(std::move(w));
  }
  core::print_out("[TabServer] Received {} windows, {} tabs from {}", count, tabs, payload->browser);
  return ok();
}

net::HttpResponse TabServer::push_context(const std::string& body) {
  auto payload = dictation_context_parse(body);
  if (!payload) {
    app::session_log_line(app::LogLevel::Info, "tabserver/dictation", "dictation-context: invalid JSON: " + payload.error());
    return error(400, "Invalid JSON: " + payload.error());
  }
  const auto at = core::clock().now();
  const auto& c = payload->context;
  app::session_log_line(
      app::LogLevel::Info, "tabserver/dictation",
      "push: available=" + std::string(yes_no(c.available)) + " type=" + c.element_type + " host=" + payload->host +
          " before_len=" + std::to_string(core::utf8_char_count(c.text_before_caret)) +
          " text_len=" + std::to_string(c.text_length) + " schema=" + std::to_string(c.ctx_schema) +
          " sel=" + yes_no(c.has_selection) +
          " reply_to=" + (payload->request_id ? "Some(\"" + *payload->request_id + "\")" : std::string("None")));
  if (payload->request_id) {
    std::function<void(const DictationContextPayload&)> waiter;
    {
      std::lock_guard g(waiters_mu_);
      if (auto it = waiters_.find(*payload->request_id); it != waiters_.end()) {
        waiter = std::move(it->second);
        waiters_.erase(it);
      }
    }
    if (waiter) waiter(*payload);
  }
  {
    std::lock_guard g(context_mu_);
    context_ = std::move(*payload);
    context_at_ = at;
  }
  return ok();
}

net::HttpResponse TabServer::answer(const net::HttpRequest& req) {
  if (req.method == "OPTIONS") return reply(204, "");
  if (req.method == "GET" && req.target == "/ping") return reply(200, R"({"ok":true})");
  if (req.method == "POST") {
    const std::string body = core::utf8_valid(req.body) ? req.body : std::string();
    if (req.target == "/tabs") return push_tabs(body);
    if (req.target == "/dictation-context") return push_context(body);
  }
  return error(404, "Not found");
}

TabServer& tab_server() {
  static auto* s = [] {
    auto key = tab_server_key_load_or_create();
    if (!key) core::print_err("[TabServer] {}", key.error());
    // Without a key nothing but OPTIONS is answered.
    return new TabServer(key ? *key : std::string());
  }();
  return *s;
}

void tab_server_startup() {
  auto snap = settings::settings_snapshot();
  if (!snap.ok()) return;
  const auto& s = *snap.value();
  if (!s.workspaceEnabled || !s.workspaceBrowserTabsEnabled) return;
  core::print_out("[Startup] Auto-starting Tab Server on port {}", unsigned(s.workspaceBrowserTabsPort));
  if (auto st = tab_server().start(s.workspaceBrowserTabsPort); !st)
    core::print_err("[Startup] Failed to auto-start Tab Server: {}", st.error());
}

void tab_server_settings_changed(bool was_enabled, bool was_tabs, uint16_t old_port, bool enabled, bool tabs,
                                 uint16_t port) {
  const bool was_running = was_enabled && was_tabs;
  if (!enabled) {
    if (was_running) tab_server().stop();
    return;
  }
  if (was_running && !tabs) {
    tab_server().stop();
  } else if (tabs && (!was_running || port != old_port)) {
    if (auto st = tab_server().start(port); !st) core::print_err("[TabServer] Failed to start server: {}", st.error());
  }
}

}  // namespace quillon::workspace

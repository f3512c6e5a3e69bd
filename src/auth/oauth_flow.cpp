#include "auth/oauth_flow.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "auth/oauth_exchange.h"
#include "auth/oauth_pages.h"
#include "auth/oauth_pkce.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/thread.h"
#include "core/utf8.h"
#include "net/backend_config.h"
#include "net/http_types.h"
#include "net/loopback_server.h"
#include "platform/macos/open_with_system.h"
#include "shell/ipc_events.h"
#include "auth/auth_threads.h"

namespace quillon::auth {

namespace {

// How long the listener waits for a recorded answer to reach the browser
// before it closes.
constexpr std::chrono::seconds kPageDeliveryLimit{5};
constexpr size_t kCallbackConnections = 16;

// What a callback asked for.
enum class Outcome { None, ProviderError, NoCode, Code };

// One flow: its proof key and state, the listener, and what the callback
// brought. `closed` is set once the waiter has decided how the flow ends;
// later callbacks are dropped.
struct Flow {
  std::string verifier;
  std::string state;
  std::unique_ptr<net::LoopbackServer> server;
  std::mutex mu;
  std::condition_variable cv;
  Outcome outcome = Outcome::None;
  std::string reason;  // ProviderError
  std::string code;    // Code
  bool delivered = false;
  bool closed = false;
};

struct Marks {
  std::atomic<bool> in_progress{false};
  std::atomic<bool> cancel{false};
  std::mutex mu;
  std::shared_ptr<Flow> current;
};

Marks& marks() {
  static Marks* m = new Marks;
  return *m;
}

void emit_failure(const std::string& reason) {
  shell::emit_ordered("oauth-complete", nlohmann::ordered_json{{"success", false}, {"message", reason}});
}

// The flow's end: it no longer receives cancels, and a new one may start.
void release() {
  {
    std::lock_guard g(marks().mu);
    marks().current.reset();
  }
  marks().in_progress.store(false);
}

// Decides a callback of the flow (on a worker of the listener).
net::HttpResponse handle_callback(const std::shared_ptr<Flow>& flow, const net::HttpRequest& req) {
  auto query = oauth_callback_query(req.query);
  std::lock_guard g(flow->mu);
  if (flow->closed || flow->outcome != Outcome::None) {
    net::HttpResponse drop;
    drop.drop_connection = true;
    return drop;
  }
  net::HttpResponse page;
  if (auto e = query.find("error"); e != query.end()) {
    auto desc = query.find("error_description");
    flow->outcome = Outcome::ProviderError;
    flow->reason = e->second + ": " + (desc != query.end() ? desc->second : std::string("Unknown error"));
    page = oauth_failure_page();
  } else if (auto c = query.find("code"); c != query.end()) {
    flow->outcome = Outcome::Code;
    flow->code = c->second;
    page = oauth_success_page();
  } else {
    flow->outcome = Outcome::NoCode;
    page = oauth_failure_page();
  }
  std::weak_ptr<Flow> weak = flow;
  page.after_send = [weak] {
    if (auto f = weak.lock()) {
      std::lock_guard lk(f->mu);
      f->delivered = true;
      f->cv.notify_all();
    }
  };
  return page;
}

net::HttpService callback_service(const std::shared_ptr<Flow>& flow) {
  std::weak_ptr<Flow> weak = flow;
  net::HttpService service;
  service.router = [weak](const net::HttpRequest& head) {
    net::HttpResponse drop;
    drop.drop_connection = true;
    auto f = weak.lock();
    if (!f || head.method != "GET" || !head.target.starts_with("/callback")) return net::RouteDecision::refuse(drop);
    core::print_out("[OAuth] Received callback: {}", head.path);
    auto query = oauth_callback_query(head.query);
    auto state = query.find("state");
    if (state == query.end() || state->second != f->state) return net::RouteDecision::refuse(drop);
    return net::RouteDecision::to(0, [weak](const net::HttpRequest& req) {
      auto flow = weak.lock();
      if (!flow) {
        net::HttpResponse gone;
        gone.drop_connection = true;
        return gone;
      }
      return handle_callback(flow, req);
    });
  };
  return service;
}

// The listener's waiting, on the flow's own thread.
void oauth_callback_server(std::shared_ptr<Flow> flow) {
  Marks& m = marks();
  Outcome outcome;
  std::string reason, code;
  {
    std::unique_lock lk(flow->mu);
    core::clock().wait_for(lk, flow->cv, kOAuthWaitLimit, [&] {
      return flow->outcome != Outcome::None || m.cancel.load();
    });
    if (flow->outcome != Outcome::None && !flow->delivered)
      core::clock().wait_for(lk, flow->cv, kPageDeliveryLimit, [&] { return flow->delivered; });
    flow->closed = true;
    outcome = flow->outcome;
    reason = flow->reason;
    code = std::move(flow->code);
  }
  flow->server->stop();

  switch (outcome) {
    case Outcome::ProviderError:
      emit_failure(reason);
      break;
    case Outcome::NoCode:
      emit_failure("No authorization code received");
      break;
    case Outcome::Code: {
      // The in-progress mark stays set for the exchange, which releases it.
      auto started = auth_threads().spawn_named("oauth-exchange", [code, verifier = flow->verifier] {
        auto done = oauth_exchange_and_register(code, verifier);
        if (done)
          shell::emit_ordered("oauth-complete",
                              nlohmann::ordered_json{{"success", true}, {"message", "Login successful"}, {"email", *done}});
        else
          emit_failure(done.error());
        release();
      });
      if (started) return;
      emit_failure("Failed to spawn: " + started.error());
      break;
    }
    case Outcome::None:
      if (m.cancel.load()) {
        core::print_out("[OAuth] OAuth flow cancelled by user");
        emit_failure("cancelled");
      } else {
        core::print_out("[OAuth] OAuth timeout");
        emit_failure("OAuth timeout - please try again");
      }
      break;
  }
  release();
}

}  // namespace

std::map<std::string, std::string> oauth_callback_query(std::string_view query) {
  std::map<std::string, std::string> out;
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    size_t eq = pair.find('=');
    if (eq != std::string_view::npos) {
      std::string value = net::percent_decode(pair.substr(eq + 1), /*plus_is_space=*/false);
      if (core::utf8_valid(value)) out[std::string(pair.substr(0, eq))] = std::move(value);
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return out;
}

bool oauth_flow_in_progress() { return marks().in_progress.load(); }

void auth_oauth_cancel() {
  Marks& m = marks();
  m.cancel.store(true);
  std::shared_ptr<Flow> flow;
  {
    std::lock_guard g(m.mu);
    flow = m.current;
  }
  if (flow) {
    std::lock_guard g(flow->mu);
    flow->cv.notify_all();
  }
}

core::Status auth_oauth_start(const std::string& provider) {
  Marks& m = marks();
  bool expected = false;
  if (!m.in_progress.compare_exchange_strong(expected, true)) return core::err("OAuth flow already in progress");
  // Every refusal below leaves no flow behind.
  auto refuse = [](std::string text) {
    marks().in_progress.store(false);
    return core::Status(core::err(std::move(text)));
  };

  std::string lowered = ascii_lower(provider);
  auto wire = oauth_wire_provider(lowered);
  if (!wire) return refuse("Unsupported OAuth provider: " + lowered);

  auto pkce = oauth_pkce_make();
  if (!pkce) return refuse("Failed to start OAuth flow: " + pkce.error());
  auto state = oauth_state_make();
  if (!state) return refuse("Failed to start OAuth flow: " + state.error());
  auto flow = std::make_shared<Flow>();
  flow->verifier = pkce->verifier;
  flow->state = *state;

  net::LoopbackOptions options;
  options.name = "oauth-listener";
  options.max_connections = kCallbackConnections;
  uint16_t port = 0;
  for (uint16_t p = kOAuthFirstPort; p <= kOAuthLastPort && !flow->server; ++p) {
    auto server = net::LoopbackServer::start(p, callback_service(flow), options);
    if (!server) continue;
    flow->server = std::move(*server);
    port = p;
  }
  if (!flow->server)
    return refuse("Failed to bind to any OAuth callback port (" + std::to_string(kOAuthFirstPort) + "-" +
                  std::to_string(kOAuthLastPort) + "). The ports may be in use.");

  std::string redirect = "http://localhost:" + std::to_string(port) + "/callback";
  std::string url = net::backend_config().url + "/auth/v1/authorize?provider=" + *wire +
                    "&redirect_to=" + net::percent_encode(redirect + "?state=" + flow->state) +
                    "&code_challenge=" + net::percent_encode(pkce->challenge) +
                    "&code_challenge_method=S256&flow_type=pkce&prompt=select_account";
  core::print_out("[OAuth] Starting OAuth flow for provider: {}", lowered);
  core::print_out("[OAuth] Redirect URI: {}", redirect);
  core::print_out("[OAuth] Opening browser...");
  if (auto opened = platform::macos::open_with_system(url); !opened) {
    flow->server->stop();
    return refuse("Failed to open browser: " + opened.error());
  }

  m.cancel.store(false);
  {
    std::lock_guard g(m.mu);
    m.current = flow;
  }
  if (auto t = auth_threads().spawn_named("oauth-callback", [flow] { oauth_callback_server(flow); }); !t) {
    flow->server->stop();
    release();
    return core::err("Failed to spawn: " + t.error());
  }
  return {};
}

}  // namespace quillon::auth

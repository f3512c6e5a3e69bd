#include "shell/app.h"

#include <unistd.h>


#include "core/console.h"
#include "core/panic.h"

namespace quillon::shell {

App::~App() {
  if (server_) server_->stop();
}

bool App::on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

void App::run_on_main_thread(std::function<void()> fn) {
  if (on_main_thread()) {
    fn();
    return;
  }
  {
    std::lock_guard g(loop_mu_);
    queue_.push_back(std::move(fn));
  }
  loop_cv_.notify_one();
}

void App::request_exit(int code) {
  {
    std::lock_guard g(loop_mu_);
    if (running_ && !finished_) {
      if (!exit_code_) exit_code_ = code;
      loop_cv_.notify_one();
      return;
    }
  }
  // No event loop to deliver the request to: clean up and end here.
  core::console().flush();
  _exit(code);
}

int App::run_until_exit(const RunEventFn& on_event) {
  {
    std::lock_guard g(loop_mu_);
    main_thread_ = std::this_thread::get_id();
    running_ = true;
  }
  if (setup_) {
    if (auto s = setup_(*this); !s) core::panic("Failed to setup app: " + s.error());
  }
  if (on_event) on_event(*this, RunEvent{RunEvent::Kind::Ready});
  int code = 0;
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lk(loop_mu_);
      loop_cv_.wait(lk, [&] { return !queue_.empty() || exit_code_.has_value(); });
      if (exit_code_ && queue_.empty()) {
        code = *exit_code_;
        finished_ = true;
        break;
      }
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
  if (on_event) on_event(*this, RunEvent{RunEvent::Kind::Exit, code});
  return code;
}

void App::run(const RunEventFn& on_event) {
  int code = run_until_exit(on_event);
  core::console().flush();
  // Worker threads are still running; skip static destructors under their feet.
  _exit(code);
}

uint16_t App::port() const { return server_ ? server_->port() : 0; }
const std::string& App::secret() const { return secret_; }
std::string App::base_url() const { return "http://127.0.0.1:" + std::to_string(port()); }

void App::http_route(std::string method, std::string path_prefix, net::HttpHandler handler, size_t body_limit) {
  std::lock_guard g(routes_mu_);
  routes_.push_back(Route{std::move(method), std::move(path_prefix), std::move(handler), nullptr, body_limit, nullptr});
}

void App::http_route_async(std::string method, std::string path_prefix, net::HttpAsyncHandler handler,
                           size_t body_limit, HeadCheck check) {
  std::lock_guard g(routes_mu_);
  routes_.push_back(
      Route{std::move(method), std::move(path_prefix), nullptr, std::move(handler), body_limit, std::move(check)});
}

bool App::command_known(std::string_view name) const { return !command_known_ || command_known_(name); }

void App::websocket_acceptor(net::WebSocketAcceptor acceptor) {
  std::lock_guard g(routes_mu_);
  ws_acceptor_ = std::move(acceptor);
}

net::RouteDecision App::route_http(const net::HttpRequest& head) {
  Route route;
  bool found = false;
  {
    std::lock_guard g(routes_mu_);
    for (const auto& r : routes_) {
      if ((r.method == "*" || r.method == head.method) && head.path.starts_with(r.prefix)) {
        route = r;
        found = true;
        break;
      }
    }
  }
  if (!found) return net::RouteDecision::refuse(net::HttpResponse::text(404, "not found"));
  if (route.check) {
    if (auto refusal = route.check(head)) return net::RouteDecision::refuse(std::move(*refusal));
  }
  if (route.async_handler) return net::RouteDecision::to_async(route.body_limit, std::move(route.async_handler));
  return net::RouteDecision::to(route.body_limit, std::move(route.handler));
}

core::Result<net::WebSocketHandlers> App::handle_upgrade(const net::HttpRequest& req) {
  net::WebSocketAcceptor a;
  {
    std::lock_guard g(routes_mu_);
    a = ws_acceptor_;
  }
  if (!a) return core::err("no WebSocket endpoint");
  return a(req);
}

}  // namespace quillon::shell

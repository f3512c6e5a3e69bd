// The application shell's running application: the event loop on the main
// thread, exit requests, and the loopback HTTP server through which pages load
// and call commands. Built by shell::Builder; one per process.
//
// Thread rules: run() is called once, on the main thread. Every other member
// may be called from any thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "context/generated_context.h"
#include "core/result.h"
#include "net/loopback_server.h"
#include "shell/services.h"

namespace quillon::shell {

struct RunEvent {
  enum class Kind { Ready, Exit };
  Kind kind;
  int exit_code = 0;
};

class App {
 public:
  using SetupFn = std::function<core::Status(App&)>;
  using RunEventFn = std::function<void(App&, const RunEvent&)>;

  ~App();

  // Runs fn on the main thread: at once when the caller is the main thread,
  // otherwise queued to the event loop.
  void run_on_main_thread(std::function<void()> fn);
  bool on_main_thread() const;

  // Asks the event loop to end with this exit code. Before the loop runs, or
  // after it ended, the process ends directly with the code.
  void request_exit(int code);

  // Runs the event loop on the calling (main) thread: the setup routine first,
  // then the ready event, then queued work until an exit request. Returns the
  // exit code after the exit event was delivered. Exposed for tests; the
  // program uses run().
  int run_until_exit(const RunEventFn& on_event);
  // run_until_exit, then ends the process with the exit code.
  [[noreturn]] void run(const RunEventFn& on_event);

  // The loopback server: http://127.0.0.1:<port>, and the per-launch secret
  // that every page URL carries and every command request must present.
  uint16_t port() const;
  const std::string& secret() const;
  std::string base_url() const;

  // Decides from a request's headers alone whether it may go on: a refusal
  // is answered without the body being read.
  using HeadCheck = std::function<std::optional<net::HttpResponse>(const net::HttpRequest& head)>;

  // Adds a route of the loopback server: the first registered prefix that
  // matches the request's path (and method, "*" for any) answers it. The
  // handler may block (it runs on a worker thread); bodies longer than
  // body_limit are refused with 413.
  void http_route(std::string method, std::string path_prefix, net::HttpHandler handler,
                  size_t body_limit = net::kDefaultBodyLimit);
  // The same with a header check and a non-blocking handler that answers
  // through its responder.
  void http_route_async(std::string method, std::string path_prefix, net::HttpAsyncHandler handler,
                        size_t body_limit, HeadCheck check);
  // Sets the acceptor of WebSocket upgrades.
  void websocket_acceptor(net::WebSocketAcceptor acceptor);

  // True when `name` is a command of the installed handler (every name when
  // the builder was given no list).
  bool command_known(std::string_view name) const;

  const std::vector<ServiceKind>& services() const { return services_; }
  const context::GeneratedContext& context() const { return context_; }

 private:
  friend class Builder;
  App() = default;
  net::RouteDecision route_http(const net::HttpRequest& head);
  core::Result<net::WebSocketHandlers> handle_upgrade(const net::HttpRequest& req);

  struct Route {
    std::string method, prefix;
    net::HttpHandler handler;
    net::HttpAsyncHandler async_handler;
    size_t body_limit = 0;
    HeadCheck check;
  };

  context::GeneratedContext context_;
  std::vector<ServiceKind> services_;
  SetupFn setup_;
  std::thread::id main_thread_;
  std::string secret_;
  std::function<bool(std::string_view)> command_known_;
  std::unique_ptr<net::LoopbackServer> server_;

  std::mutex routes_mu_;
  std::vector<Route> routes_;
  net::WebSocketAcceptor ws_acceptor_;

  std::mutex loop_mu_;
  std::condition_variable loop_cv_;
  std::deque<std::function<void()>> queue_;
  bool running_ = false;
  bool finished_ = false;
  std::optional<int> exit_code_;
};

}  // namespace quillon::shell

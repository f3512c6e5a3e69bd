// Round trips of a small synchronous command: in-process through the
// dispatcher, and over the shell's loopback transport (HTTP/1.1 keep-alive,
// secret checked, the call run on the event loop and answered).
#include <benchmark/benchmark.h>

#include <future>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "commands/dispatcher.h"
#include "shell/app.h"
#include "shell/builder.h"
#include "shell/ipc.h"

using namespace quillon;

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

void dispatch_once(const char* name, const std::string& body) {
  std::string answer;
  commands::invoke_handler(shell::Invocation{name, "main", body, false},
                           [&answer](shell::InvokeReply r) { answer = std::move(r.json); });
  benchmark::DoNotOptimize(answer);
}

void BM_InProcessNoArguments(benchmark::State& state) {
  for (auto _ : state) dispatch_once("get_build_variant", "{}");
}
BENCHMARK(BM_InProcessNoArguments);

// Three arguments read by key; the line itself is below the log level.
void BM_InProcessThreeArguments(benchmark::State& state) {
  const std::string body = R"({"level":"debug","msg":"a console line from a page","windowLabel":"main"})";
  for (auto _ : state) dispatch_once("session_log_write", body);
}
BENCHMARK(BM_InProcessThreeArguments);

// A shell App with the program's dispatcher, its event loop on a thread.
struct RunningShell {
  std::unique_ptr<shell::App> app;
  std::thread loop;
  RunningShell() {
    shell::Builder b;
    b.invoke_handler(commands::shell_invoke_handler);
    auto built = b.build(context::GeneratedContext{});
    app = std::move(*built);
    shell::ipc_install(*app);
    std::promise<void> running;
    auto f = running.get_future();
    loop = std::thread([this] { app->run_until_exit(nullptr); });
    app->run_on_main_thread([&running] { running.set_value(); });
    f.wait();
  }
  ~RunningShell() {
    app->request_exit(0);
    loop.join();
  }
};

void BM_LoopbackKeepAlive(benchmark::State& state) {
  RunningShell shell;
  asio::io_context io;
  tcp::socket sock(io);
  sock.connect({asio::ip::make_address_v4("127.0.0.1"), shell.app->port()});
  http::request<http::string_body> req{http::verb::post, "/ipc/get_build_variant", 11};
  req.set(http::field::host, "127.0.0.1:" + std::to_string(shell.app->port()));
  req.set("X-Quillon-Key", shell.app->secret());
  req.set(http::field::content_type, "application/json");
  req.keep_alive(true);
  req.body() = "{}";
  req.prepare_payload();
  beast::flat_buffer buf;
  for (auto _ : state) {
    http::write(sock, req);
    http::response<http::string_body> res;
    http::read(sock, buf, res);
    if (res.result_int() != 200) {
      state.SkipWithError("call refused");
      break;
    }
    benchmark::DoNotOptimize(res);
  }
}
BENCHMARK(BM_LoopbackKeepAlive)->UseRealTime();

void BM_LoopbackNewConnection(benchmark::State& state) {
  RunningShell shell;
  for (auto _ : state) {
    asio::io_context io;
    tcp::socket sock(io);
    sock.connect({asio::ip::make_address_v4("127.0.0.1"), shell.app->port()});
    http::request<http::string_body> req{http::verb::post, "/ipc/get_build_variant", 11};
    req.set(http::field::host, "127.0.0.1:" + std::to_string(shell.app->port()));
    req.set("X-Quillon-Key", shell.app->secret());
    req.set(http::field::content_type, "application/json");
    req.keep_alive(false);
    req.body() = "{}";
    req.prepare_payload();
    http::write(sock, req);
    beast::flat_buffer buf;
    http::response<http::string_body> res;
    http::read(sock, buf, res);
    benchmark::DoNotOptimize(res);
  }
}
BENCHMARK(BM_LoopbackNewConnection)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

#include "notes/compile/pdf_render.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/env.h"
#include "core/thread.h"
#include "crypto/aead.h"
#include "crypto/base64.h"
#include "notes/compile/find_program.h"

namespace quillon::notes::compile {

namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using asio::awaitable;
using asio::use_awaitable;
using nlohmann::json;

namespace {

constexpr auto kPortPoll = std::chrono::milliseconds(5);
// A browser is killed as soon as it has been asked to stop: its profile is
// thrown away, so a shutdown of its own saves nothing and took 0.3 s.
constexpr auto kBrowserGrace = std::chrono::milliseconds(0);
constexpr size_t kProfileNameBytes = 8;
const fs::path kMemoryFolder = "/dev/shm";
constexpr auto kSettleDelay = std::chrono::milliseconds(150);
constexpr size_t kMaxMessage = size_t{1} << 30;  // a printed PDF arrives as one message
const std::vector<std::string> kBrowsers = {"chromium", "google-chrome", "google-chrome-stable", "microsoft-edge",
                                            "microsoft-edge-stable"};

std::string hex(const crypto::Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0xf];
  }
  return out;
}

// A fresh profile folder (0700, a random name), removed with the object. The
// browser writes some two hundred small files into it: in a memory-backed
// folder they cost next to nothing to write and remove, where on a busy disk
// their removal alone took 0.4 s. The temporary folder serves where there is
// no such folder or it refuses the new one.
class ProfileDir {
 public:
  static core::Result<ProfileDir> make() {
    const std::string name = "quillon-print-" + hex(crypto::random_bytes(kProfileNameBytes));
    if (core::env().is_dir(kMemoryFolder))
      if (auto made = core::env().create_dir(kMemoryFolder / name, core::kPrivateDirMode); made && *made)
        return ProfileDir(kMemoryFolder / name);
    std::error_code ec;
    const fs::path tmp = fs::temp_directory_path(ec);
    if (ec) return core::err("profile folder: " + ec.message());
    const fs::path p = tmp / name;
    auto made = core::env().create_dir(p, core::kPrivateDirMode);
    if (!made) return core::err("profile folder: " + made.error());
    if (!*made) return core::err("profile folder: " + p.string() + " exists");
    return ProfileDir(p);
  }
  ProfileDir(ProfileDir&& o) noexcept : path_(std::move(o.path_)) { o.path_.clear(); }
  ~ProfileDir() {
    if (!path_.empty()) (void)core::env().remove_tree(path_);
  }
  const fs::path& path() const { return path_; }

 private:
  explicit ProfileDir(fs::path p) : path_(std::move(p)) {}
  fs::path path_;
};

// The browser's process, ended with its whole group on every path.
class Browser {
 public:
  explicit Browser(std::unique_ptr<core::Process> p) : process_(std::move(p)) {}
  ~Browser() { process_->terminate(kBrowserGrace); }
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;
  bool ended() { return process_->ended(); }

 private:
  std::unique_ptr<core::Process> process_;
};

// The browser's DevTools port and path once it has written them.
struct DevToolsAddress {
  std::string port, path;
};

core::Result<DevToolsAddress> wait_for_devtools(Browser& browser, const fs::path& profile,
                                                std::chrono::milliseconds limit) {
  for (auto waited = std::chrono::milliseconds(0); waited < limit; waited += kPortPoll) {
    if (auto text = core::env().read_file_if_exists(profile / "DevToolsActivePort"); text && *text) {
      const std::string& t = **text;
      // "<port>\n<path>", the path's line possibly without its line feed.
      size_t nl = t.find('\n');
      if (nl != std::string::npos) {
        size_t end = t.find('\n', nl + 1);
        DevToolsAddress a{t.substr(0, nl), t.substr(nl + 1, end == std::string::npos ? std::string::npos : end - nl - 1)};
        if (!a.port.empty() && a.path.starts_with("/devtools/")) return a;
      }
    }
    if (browser.ended()) return core::err("the browser exited before it was ready");
    core::clock().pace(kPortPoll);
  }
  return core::err("the browser did not open its DevTools port in time");
}

// One connection to the browser: commands by id, every event discarded
// while a command waits (the event pump).
class Cdp {
 public:
  Cdp(asio::io_context& io, std::chrono::milliseconds timeout) : ws_(io), timeout_(timeout) {}

  awaitable<core::Status> connect(const DevToolsAddress& a) {
    try {
      asio::ip::tcp::resolver resolver(ws_.get_executor());
      auto endpoints = co_await resolver.async_resolve("127.0.0.1", a.port, use_awaitable);
      beast::get_lowest_layer(ws_).expires_after(timeout_);
      co_await beast::get_lowest_layer(ws_).async_connect(endpoints, use_awaitable);
      ws_.read_message_max(kMaxMessage);
      co_await ws_.async_handshake("127.0.0.1:" + a.port, a.path, use_awaitable);
      co_return core::Status{};
    } catch (const std::exception& e) {
      co_return core::Status(core::err(e.what()));
    }
  }

  awaitable<core::Result<json>> call(const std::string& method, json params, const std::string& session = {}) {
    try {
      const int id = next_id_++;
      json msg = json::object();
      msg["id"] = id;
      msg["method"] = method;
      msg["params"] = std::move(params);
      if (!session.empty()) msg["sessionId"] = session;
      beast::get_lowest_layer(ws_).expires_after(timeout_);
      co_await ws_.async_write(asio::buffer(msg.dump()), use_awaitable);
      for (;;) {
        beast::flat_buffer buf;
        co_await ws_.async_read(buf, use_awaitable);
        json reply = json::parse(beast::buffers_to_string(buf.data()), nullptr, false);
        if (!reply.is_object() || !reply.contains("id") || reply["id"] != id) continue;  // an event
        if (reply.contains("error")) {
          std::string message = reply["error"].dump();
          if (auto m = reply["error"].find("message"); m != reply["error"].end() && m->is_string()) message = *m;
          co_return core::err(message);
        }
        if (auto r = reply.find("result"); r != reply.end()) co_return *r;
        co_return json::object();
      }
    } catch (const std::exception& e) {
      co_return core::err(e.what());
    }
  }

 private:
  websocket::stream<beast::tcp_stream> ws_;
  std::chrono::milliseconds timeout_;
  int next_id_ = 1;
};

json params(std::initializer_list<json::object_t::value_type> members) {
  json j = json::object();
  for (const auto& [k, v] : members) j[k] = v;
  return j;
}

std::string text_of(const json& j, const std::string& key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The document replaces the blank page: one call in the page that opens,
// writes and closes the document.
json write_document(const std::string& object_id, const std::string& html) {
  json arg = json::object();
  arg["value"] = html;
  json j = params({{"objectId", object_id},
                   {"functionDeclaration", "(html) => { document.open(); document.write(html); document.close(); }"}});
  j["arguments"] = json::array({arg});
  return j;
}

const char* const kLoaded =
    "new Promise(r => document.readyState === 'complete' ? r(true) : addEventListener('load', () => r(true)))";

awaitable<core::Result<std::string>> page_sequence(Cdp& cdp, const std::string& html) {
  const json create = params({{"url", "about:blank"}});
  auto target = co_await cdp.call("Target.createTarget", create);
  if (!target) co_return core::err("Failed to create page: " + target.error());
  const json attach = params({{"targetId", text_of(*target, "targetId")}, {"flatten", true}});
  auto attached = co_await cdp.call("Target.attachToTarget", attach);
  if (!attached) co_return core::err("Failed to create page: " + attached.error());
  const std::string session = text_of(*attached, "sessionId");

  const json global_expr = params({{"expression", "globalThis"}});
  auto global = co_await cdp.call("Runtime.evaluate", global_expr, session);
  if (!global) co_return core::err("Failed to set HTML content: " + global.error());
  const std::string object_id = text_of((*global)["result"], "objectId");
  const json write = write_document(object_id, html);
  auto written = co_await cdp.call("Runtime.callFunctionOn", write, session);
  if (written && written->contains("exceptionDetails")) written = core::err("the page refused the document");
  if (!written) co_return core::err("Failed to set HTML content: " + written.error());
  // Settled once the document and its images have loaded.
  const json wait_load = params({{"expression", kLoaded}, {"awaitPromise", true}});
  auto loaded = co_await cdp.call("Runtime.evaluate", wait_load, session);
  if (!loaded) co_return core::err("Failed to set HTML content: " + loaded.error());

  asio::steady_timer settle(co_await asio::this_coro::executor, kSettleDelay);
  co_await settle.async_wait(use_awaitable);

  const json print = params({{"printBackground", true}, {"preferCSSPageSize", true}});
  auto printed = co_await cdp.call("Page.printToPDF", print, session);
  if (!printed) co_return core::err("Failed to generate PDF: " + printed.error());
  auto pdf = crypto::base64_decode(text_of(*printed, "data"));
  if (!pdf) co_return core::err("Failed to generate PDF: " + pdf.error());
  co_return std::string(pdf->begin(), pdf->end());
}

}  // namespace

PdfRenderOptions pdf_render_options() {
  PdfRenderOptions o;
  if (auto path = core::env().variable("PATH")) o.search_path = *path;
  return o;
}

std::optional<fs::path> find_browser(const PdfRenderOptions& options) {
  return find_on_path(kBrowsers, options.search_path);
}

core::Result<std::string> notes_compile_pdf(const std::string& html, const PdfRenderOptions& options) {
  auto exe = find_browser(options);
  if (!exe) return core::err(std::string(kBrowserNotFound));
  auto profile = ProfileDir::make();
  if (!profile) return core::err("Failed to launch browser: " + profile.error());
  std::vector<std::string> argv = {exe->string(),
                                   "--headless",
                                   "--disable-gpu",
                                   "--no-first-run",
                                   "--no-default-browser-check",
                                   "--disable-extensions",
                                   "--hide-scrollbars",
                                   "--mute-audio",
                                   "--remote-debugging-port=0",
                                   "--user-data-dir=" + profile->path().string()};
  if (::geteuid() == 0) argv.push_back("--no-sandbox");
  argv.push_back("about:blank");
  auto started = core::env().start_process({.argv = std::move(argv),
                                            .stdin_empty = true,
                                            .out = core::ProcessSpec::Stream::Discard,
                                            .err = core::ProcessSpec::Stream::Discard,
                                            .own_group = true});
  if (!started) return core::err("Failed to launch browser: " + started.error());
  Browser browser(std::move(*started));
  auto address = wait_for_devtools(browser, profile->path(), options.launch_timeout);
  if (!address) return core::err("Failed to launch browser: " + address.error());

  asio::io_context io(1);
  Cdp cdp(io, options.command_timeout);
  core::Result<std::string> result = core::err("PDF render did not finish");
  asio::co_spawn(
      io,
      [&]() -> awaitable<void> {
        if (auto st = co_await cdp.connect(*address); !st) {
          result = core::err("Failed to launch browser: " + st.error());
          co_return;
        }
        result = co_await page_sequence(cdp, html);
        const json none = json::object();
        (void)co_await cdp.call("Browser.close", none);
      },
      asio::detached);
  io.run();
  // The browser's group is ended and waited for here (the Browser goes
  // first), then its profile folder is removed.
  return result;
}

core::Result<std::string> notes_compile_runtime(const std::string& html, const PdfRenderOptions& options) {
  std::optional<core::Result<std::string>> out;
  auto t = core::spawn_thread("notes-print", core::kDefaultThreadStack, [&] {
    try {
      out = notes_compile_pdf(html, options);
    } catch (...) {
      out.reset();
    }
  });
  if (!t) return core::err("PDF render thread panicked");
  t->join();
  if (!out) return core::err("PDF render thread panicked");
  return std::move(*out);
}

}  // namespace quillon::notes::compile

// The browser-tab server: a loopback HTTP/1.1 server for the browser
// extension. The extension pushes the browser's windows and tabs (POST
// /tabs), checks that the server is alive (GET /ping), waits for context
// requests by long polling (GET /dictation-pull, `?timeout=<s>`, default 25,
// at most 60) and answers them with the text context of the focused page
// element (POST /dictation-context). OPTIONS answers 204; anything else 404
// {"error":"Not found"}; unreadable JSON 400 {"error":"Invalid JSON: …"}.
//
// Who may talk to it, decided from the headers before any body is read:
//   - the server binds 127.0.0.1 only and takes only 127.0.0.1:<port> and
//     localhost:<port> as Host (else 403);
//   - an Origin must be the extension's own (chrome-extension://,
//     moz-extension://, safari-web-extension://), else 403 without CORS
//     headers; Access-Control-Allow-Origin names that origin, never "*";
//   - every route but OPTIONS needs the header X-Quillon-Tabs-Key equal to
//     the per-install key (tab_server_key.h), compared in constant time,
//     else 403 {"error":"Forbidden"};
//   - bodies over 1 MiB get 413 unread.
//
// Each start is a session of its own with its own stop token: stop wakes
// the session's long polls and closes its server before a new start binds,
// so an old session never touches the new one. Every stop empties the window
// list. Any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/result.h"
#include "net/http_types.h"

namespace quillon::net {
class LoopbackServer;
}

namespace quillon::workspace {

inline constexpr size_t kTabServerBodyLimit = 1024 * 1024;
inline constexpr int kTabServerBindAttempts = 5;
inline constexpr std::chrono::milliseconds kTabServerBindRetry{100};
inline constexpr uint32_t kPullDefaultTimeoutS = 25, kPullMaxTimeoutS = 60;
inline constexpr const char* kTabsKeyHeader = "X-Quillon-Tabs-Key";

struct BrowserTab {
  std::string title;
  std::string url;
  bool active = false;
  bool operator==(const BrowserTab&) const = default;
};

struct BrowserWindowTabs {
  std::string browser;
  int64_t id = 0;
  int32_t left = 0, top = 0, width = 0, height = 0;
  std::string state;
  std::vector<BrowserTab> tabs;
  bool operator==(const BrowserWindowTabs&) const = default;
};

struct TabPushPayload {
  std::string browser;
  std::vector<BrowserWindowTabs> windows;
};

struct ExtContextInner {
  bool available = false;
  std::string element_type;
  std::string text_before_caret;
  std::string text_after_caret;
  int64_t text_length = 0;
  bool has_selection = false;
  int64_t ctx_schema = 0;
};

struct DictationContextPayload {
  std::string browser;
  std::optional<std::string> request_id;
  std::string url;
  std::string host;
  ExtContextInner context;
  std::optional<int64_t> pushed_at_ms;
};

core::Result<TabPushPayload> tab_push_parse(std::string_view text);
core::Result<DictationContextPayload> dictation_context_parse(std::string_view text);
// The timeout of a pull target: the first `timeout=<unsigned>` of the query
// (unreadable values skipped), 25 without one, at most 60.
uint32_t dictation_pull_timeout(std::string_view target);

class TabServer {
 public:
  // `key`: the secret every request but OPTIONS must carry.
  explicit TabServer(std::string key);
  ~TabServer();
  TabServer(const TabServer&) = delete;
  TabServer& operator=(const TabServer&) = delete;

  // Stops a running session, then binds 127.0.0.1:<port> (five attempts,
  // 100 ms apart); "Failed to start tab server on 127.0.0.1:<port>: <why>"
  // leaves it stopped.
  core::Status start(uint16_t port);
  void stop();
  bool running() const;
  // The port of the last successful start (0 before any).
  uint16_t port() const;

  std::vector<BrowserWindowTabs> windows() const;
  std::optional<DictationContextPayload> last_context() const;
  // Queues a context request for the next pull.
  void request_context(std::string request_id);
  // Registers a waiter for the context answering `request_id`.
  void await_context(std::string request_id, std::function<void(const DictationContextPayload&)> reply);

  // The answer to one request whose headers passed the checks.
  net::HttpResponse answer(const net::HttpRequest& req);

 private:
  struct Session;
  // Ends the running session, if any (its polls wake, its server closes, the
  // window list empties); true when a server was running.
  bool end_session_locked();
  net::HttpResponse pull(const net::HttpRequest& req, const std::shared_ptr<Session>& session);
  net::HttpResponse push_tabs(const std::string& body);
  net::HttpResponse push_context(const std::string& body);

  const std::string key_;
  mutable std::mutex server_mu_;  // start and stop, one at a time
  std::unique_ptr<net::LoopbackServer> server_;
  std::shared_ptr<Session> session_;
  uint16_t port_ = 0;

  mutable std::mutex windows_mu_;
  std::vector<BrowserWindowTabs> windows_;

  std::mutex queue_mu_;
  std::condition_variable queue_cv_;
  std::deque<std::string> queue_;

  std::mutex waiters_mu_;
  std::map<std::string, std::function<void(const DictationContextPayload&)>> waiters_;

  mutable std::mutex context_mu_;
  std::optional<DictationContextPayload> context_;
  core::SteadyTime context_at_{};
};

// The program's server, created on first use with the per-install key.
TabServer& tab_server();
// Start-up: starts it when `workspaceEnabled` and
// `workspaceBrowserTabsEnabled` are both on, announced as "[Startup]
// Auto-starting Tab Server on port <port>"; a failure is printed as
// "[Startup] Failed to auto-start Tab Server: <error>".
void tab_server_startup();
// A settings change: starts, restarts (new port) or stops the server.
void tab_server_settings_changed(bool was_enabled, bool was_tabs, uint16_t old_port, bool enabled, bool tabs,
                                 uint16_t port);

}  // namespace quillon::workspace

// The local backend: a loopback server that answers the hosted backend's
// endpoints for tests and for scripts/run. Routes:
//   POST /functions/v1/<function>          the registered functions (functions.h)
//   GET  /storage/v1/object/public/<b>/<p>  public storage objects
//   /auth/v1/<route>                        the authentication service (auth_routes.h)
//   /realtime/v1/websocket?apikey=…         the relay's channels (relay_hub.h)
// Every function request passes the request checks first (apikey equal to the
// bearer value and to the configured key; a live x-session-token for the
// functions that act for an account); faults.json can replace any answer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/result.h"
#include "local_backend/functions.h"
#include "local_backend/store.h"

namespace quillon::local_backend {

inline constexpr const char* kInvalidSessionBody =
    R"({"success":false,"message":"invalid session","error_code":"INVALID_SESSION"})";

struct Options {
  std::filesystem::path data;  // the file store; with `database`, the switches and the mail outbox (may be empty)
  uint16_t port = 0;  // 0 picks a free port
  std::optional<std::string> anon_key;  // none: any non-empty key
  // A PostgreSQL connection string: the records live there (pg_store.h).
  std::string database = {};
  size_t pool_size = 8;  // the most connections this instance opens
};

// The plain answer while the database cannot be reached.
inline constexpr const char* kDatabaseAwayBody = "the backend's database is unavailable; try again shortly";

class LocalBackend {
 public:
  // Starts serving. `extra` adds function families (tests). With a
  // database, an unreachable one is an error here.
  static core::Result<std::unique_ptr<LocalBackend>> start(Options options,
                                                           const FunctionRegistry* extra = nullptr);
  ~LocalBackend();
  uint16_t port() const;
  // "http://127.0.0.1:<port>"
  std::string url() const;
  const Store& store() const;
  void stop();

  struct Impl;

 private:
  explicit LocalBackend(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The JSON error answer: {"success": false, "error": text[, "error_code": code]}.
net::HttpResponse json_error(int status, std::string_view text, std::string_view code = {});

}  // namespace quillon::local_backend

// The HTTP client facility for every outgoing request of the program (the
// hosted backend, the update check, cloud text services). Built on libcurl:
// HTTP/1.1 and HTTP/2 over TLS, redirects (at most 10, http and https only),
// and one optional proxy for every request scheme (http, https, socks4,
// socks5 and socks5h proxy URLs; user and password in the URL become basic
// proxy authorization). Environment proxy variables are never consulted: the
// proxy is exactly what the caller passes.
//
// A client is immutable once built and may be shared: any thread may call
// send() at any time; connections, DNS answers and TLS sessions are reused
// between the requests of one client.
//
// Error texts are this facility's reasons; callers put their own prefixes in
// front ("Invalid proxy URL: ", "Network error: ", ...).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

namespace quillon::net {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct ClientRequest {
  std::string method = "GET";
  std::string url;
  HeaderList headers;
  std::string body;  // sent when not empty, or always for POST and PUT
  // This request's whole-time limit, in place of the client's.
  std::optional<std::chrono::milliseconds> timeout = std::nullopt;
};

struct ClientResponse {
  int status = 0;
  HeaderList headers;  // names in lower case, of the final response
  std::string body;
  // The header's value, or "" when absent. `name` in lower case.
  std::string header(std::string_view name) const;
};

struct HttpClientOptions {
  std::optional<std::string> proxy;                 // a proxy URL, none for direct
  std::optional<std::chrono::milliseconds> timeout;  // whole request, none for no limit
};

class HttpClient {
 public:
  // Fails with the reason when the proxy URL is not one this client accepts
  // (the text that follows "Invalid proxy URL: "), or when the client cannot
  // be set up.
  static core::Result<std::shared_ptr<HttpClient>> build(HttpClientOptions options);
  ~HttpClient();

  // Sends one request and reads the whole response. Fails only when no
  // response arrives (connection, name resolution, TLS, proxy, time-out),
  // with a description of the failure. Any status code is a response.
  core::Result<ClientResponse> send(const ClientRequest& request) const;

  const HttpClientOptions& options() const { return options_; }

  struct Shared;

 private:
  HttpClient(HttpClientOptions options, std::unique_ptr<Shared> shared);
  HttpClientOptions options_;
  std::unique_ptr<Shared> shared_;
};

// Whether a send() error is the request's time limit running out.
bool http_error_is_timeout(std::string_view error);

// Checks a proxy URL: scheme://[user[:password]@]host[:port][/]. The error is
// the reason it is refused.
core::Status proxy_url_check(std::string_view url);

// The URL with any user name and password removed, for printing and logging.
std::string url_without_credentials(std::string_view url);

// "503 Service Unavailable": the code and its standard reason phrase, or the
// code and "<unknown status code>" for a code without one.
std::string http_status_text(int status);
// The standard reason phrase alone, or none.
std::optional<std::string_view> http_reason_phrase(int status);

}  // namespace quillon::net

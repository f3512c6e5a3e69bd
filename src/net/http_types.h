// Plain request and response records of the loopback HTTP servers, free of
// any networking library so that every module can include them.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillon::net {

struct HttpRequest {
  std::string method;  // "GET", "POST", ...
  std::string target;  // path and query as sent
  std::string path;    // percent-decoding is left to the handler
  std::string query;   // without the "?"
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  // The header's value, or "" when absent. `name` in lower case.
  std::string header(std::string_view name) const;
  // The decoded value of a query parameter.
  std::optional<std::string> query_param(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
  // "Connection: close" among them ends the connection after the answer.
  std::vector<std::pair<std::string, std::string>> headers;
  // Runs on the connection's thread once the response has been written (or
  // the write failed), e.g. an exit request that must not cut off its reply.
  std::function<void()> after_send;
  // Close the connection without answering (a fault switch of test servers).
  bool drop_connection = false;

  static HttpResponse json(int status, std::string body);
  static HttpResponse text(int status, std::string body);
};

// Decodes %XX escapes; in a query "+" also stands for a space, in a path
// segment it stays itself.
std::string percent_decode(std::string_view s, bool plus_is_space = true);
// Encodes every byte except A-Z, a-z, 0-9, "-", ".", "_" and "~" as "%XX"
// with upper-case hex digits (a whole URL becomes one query value).
std::string percent_encode(std::string_view s);

}  // namespace quillon::net

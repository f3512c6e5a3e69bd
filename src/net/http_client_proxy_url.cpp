// Proxy URL checks and the credential-free form of a URL.
#include <algorithm>
#include <cctype>
#include <charconv>

#include "net/http_client.h"

namespace quillon::net {

namespace {

constexpr std::string_view kProxySchemes[] = {"http", "https", "socks4", "socks4a", "socks5", "socks5h"};

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

core::Status proxy_url_check(std::string_view url) {
  size_t sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) return core::err("relative URL without a base");
  std::string scheme = lower(url.substr(0, sep));
  if (std::find(std::begin(kProxySchemes), std::end(kProxySchemes), scheme) == std::end(kProxySchemes))
    return core::err("unsupported proxy scheme `" + scheme + "`");
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return core::err("invalid character in URL");
  std::string_view rest = url.substr(sep + 3);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  std::string_view after = rest.substr(authority.size());
  if (!after.empty() && after != "/") return core::err("a proxy URL has no path, query or fragment");
  size_t at = authority.rfind('@');
  std::string_view hostport = at == std::string_view::npos ? authority : authority.substr(at + 1);
  std::string_view host = hostport;
  std::string_view port;
  bool has_port = false;
  if (hostport.starts_with('[')) {
    size_t close = hostport.find(']');
    if (close == std::string_view::npos) return core::err("invalid IPv6 address");
    host = hostport.substr(0, close + 1);
    std::string_view tail = hostport.substr(close + 1);
    if (!tail.empty()) {
      if (tail[0] != ':') return core::err("invalid port number");
      port = tail.substr(1);
      has_port = true;
    }
  } else if (size_t colon = hostport.rfind(':'); colon != std::string_view::npos) {
    host = hostport.substr(0, colon);
    port = hostport.substr(colon + 1);
    has_port = true;
  }
  if (host.empty()) return core::err("empty host");
  if (has_port) {
    unsigned value = 0;
    auto [p, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (port.empty() || ec != std::errc() || p != port.data() + port.size() || value == 0 ||
        value > 65535)
      return core::err("invalid port number");
  }
  return core::ok_status();
}

std::string url_without_credentials(std::string_view url) {
  size_t sep = url.find("://");
  if (sep == std::string_view::npos) return std::string(url);
  size_t start = sep + 3;
  size_t end = url.find_first_of("/?#", start);
  if (end == std::string_view::npos) end = url.size();
  std::string_view authority = url.substr(start, end - start);
  size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, start)) + std::string(authority.substr(at + 1)) +
         std::string(url.substr(end));
}

}  // namespace quillon::net

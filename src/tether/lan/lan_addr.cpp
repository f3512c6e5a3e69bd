#include "tether/lan/lan_addr.h"

#include <cstdint>
#include <string>

#include <arpa/inet.h>

namespace quillon::tether {

namespace {

bool v4_private(const uint8_t a[4]) {
  return a[0] == 10 || (a[0] == 172 && (a[1] & 0xf0) == 16) || (a[0] == 192 && a[1] == 168) ||
         (a[0] == 169 && a[1] == 254) || a[0] == 127;
}

}  // namespace

bool tether_lan_addr_private(std::string_view ip) {
  const std::string text(ip);
  uint8_t v4[4];
  if (::inet_pton(AF_INET, text.c_str(), v4) == 1) return v4_private(v4);
  uint8_t v6[16];
  if (::inet_pton(AF_INET6, text.c_str(), v6) != 1) return false;
  if ((v6[0] & 0xfe) == 0xfc) return true;                 // fc00::/7
  if (v6[0] == 0xfe && (v6[1] & 0xc0) == 0x80) return true;  // fe80::/10
  bool zero10 = true;
  for (int i = 0; i < 10; ++i) zero10 = zero10 && v6[i] == 0;
  if (zero10 && v6[10] == 0 && v6[11] == 0) {
    bool loopback = v6[15] == 1;
    for (int i = 12; i < 15; ++i) loopback = loopback && v6[i] == 0;
    return loopback;  // ::1
  }
  if (zero10 && v6[10] == 0xff && v6[11] == 0xff) return v4_private(v6 + 12);  // ::ffff:a.b.c.d
  return false;
}

}  // namespace quillon::tether

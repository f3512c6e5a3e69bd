// The private-address test of the LAN side: advertised addresses and the
// sources of inbound connections must pass it. Yes for IPv4 10/8,
// 172.16/12, 192.168/16, 169.254/16 and 127/8; IPv6 fc00::/7, fe80::/10
// and ::1; an IPv4-mapped IPv6 address whose IPv4 part passes. No for
// everything else, and for text that is not an address. Pure; any thread.
#pragma once

#include <string_view>

namespace quillon::tether {

bool tether_lan_addr_private(std::string_view ip);

}  // namespace quillon::tether

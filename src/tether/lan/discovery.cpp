#include "tether/lan/discovery.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/data_folder.h"
#include "app/logger.h"
#include "app/unreadable_file.h"
#include "core/env.h"
#include "tether/identity/key_text.h"
#include "tether/lan/lan_addr.h"
#include "tether/lan/mdns/responder.h"
#include "tether/lan/mdns/udp_transport.h"
#include "tether/lan/sessions.h"
#include "tether/mod/runtime.h"
#include "tether/mod/status.h"
#include "tether/mod/threads.h"

namespace quillon::tether {

namespace {

void log(app::LogLevel level, const std::string& text) { app::session_log_line(level, "tether", text); }

std::string list_text(const std::vector<std::pair<std::string, uint16_t>>& list) {
  std::string out = "[";
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) out += ", ";
    out += list[i].first + ":" + std::to_string(list[i].second);
  }
  return out + "]";
}

std::string seconds_text(std::chrono::nanoseconds d) {
  const double s = std::chrono::duration<double>(d).count();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1fs", s);
  return buf;
}

void browse_loop(std::string own_key_id, std::shared_ptr<mdns::BrowseChannel> channel, uint64_t generation) {
  bool table_full_warned = false;  // once per LAN start
  while (lan_generation() == generation) {
    auto ev = channel->next(kBrowseWait);
    if (!ev) continue;
    if (ev->kind == mdns::BrowseEvent::Kind::Removed) {
      const std::string& name = ev->full_name;
      if (name.rfind("zorva-", 0) != 0) continue;
      const std::string id = name.substr(6, name.find('.') - 6);
      auto& t = lan_peer_table();
      std::lock_guard g(t.mu);
      t.entries.erase(id);
      continue;
    }
    const std::string fp = ev->info.property("fp").value_or("");
    if (fp.empty() || fp == own_key_id) continue;
    std::vector<std::pair<std::string, uint16_t>> addresses;
    for (const auto& a : ev->info.addresses) {
      const std::string ip = mdns::ipv4_text(a);
      if (tether_lan_addr_private(ip)) addresses.emplace_back(ip, ev->info.port);
    }
    std::sort(addresses.begin(), addresses.end());
    if (addresses.empty()) {
      log(app::LogLevel::Debug, tether_short_id(fp) + " advertised no private IPv4");
      continue;
    }
    bool changed = false;
    size_t dropped = 0;
    const auto paired = tether_trusted_key_ids();
    {
      auto& t = lan_peer_table();
      std::lock_guard g(t.mu);
      auto [it, fresh] = t.entries.try_emplace(fp);
      if (fresh) it->second.first_seen = core::clock().now();
      if (it->second.addresses != addresses) {
        it->second.addresses = addresses;
        changed = true;
      }
      if (fresh) dropped = lan_sightings_cap(t.entries, fp, paired);
    }
    if (dropped && !std::exchange(table_full_warned, true))
      log(app::LogLevel::Warn, "LAN table full: over " + std::to_string(kMaxUnpairedSightings) +
                                   " unpaired devices on the network — forgetting the oldest");
    if (changed) {
      log(app::LogLevel::Debug, "LAN sighting " + tether_short_id(fp) + " at " + list_text(addresses));
      tether_emit_status();
    }
    if (auto lan = lan_state_snapshot(); lan && lan->generation == generation) tether_lan_dialer(*lan);
  }
  channel->close();
}

void supervisor_loop(uint64_t generation, std::function<std::optional<std::string>()> local_ipv4) {
  while (true) {
    core::clock().sleep_for(kSupervisorPeriod);
    if (lan_generation() != generation) return;
    const auto now = core::clock().now();
    for (const auto& c : lan_connections()) {
      const auto silent = now - c->last_received();
      if (silent > kSilenceLimit) {
        log(app::LogLevel::Warn, tether_short_id(c->device_fingerprint()) + " silent for " + seconds_text(silent) +
                                     " — closing");
        c->shutdown();
      } else if (now - c->last_ping() >= kPingPeriod) {
        tether_lan_send_ping(c);
      }
    }
    tether_lan_close_rules();
    const auto probed = local_ipv4();
    auto lan = lan_state_snapshot();
    if (lan && lan->generation == generation) {
      const auto advertised = lan_advertised_ipv4(generation);
      if (probed != advertised) {
        log(app::LogLevel::Info, "network changed (" + advertised.value_or("none") + " -> " + probed.value_or("none") +
                                     ") — restarting LAN + relay");
        tether_shutdown();
        if (auto st = lan_side_start(lan->keys); !st) log(app::LogLevel::Error, "LAN restart failed: " + st.error());
        if (tether_relay_state() != 0) {
          tether_relay_stop();
          tether_start_transports();
        }
        return;
      }
    }
    if (auto again = lan_state_snapshot(); again && again->generation == generation) tether_lan_dialer(*again);
  }
}

}  // namespace

core::Result<std::optional<std::vector<std::string>>> tether_lan_config_parse(std::string_view text) {
  auto j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object()) return core::err("not a JSON object");
  auto it = j.find("interfaces");
  if (it == j.end()) return std::optional<std::vector<std::string>>();
  if (!it->is_array()) return core::err("`interfaces` must be a list of interface names");
  std::vector<std::string> names;
  for (const auto& n : *it) {
    if (!n.is_string()) return core::err("`interfaces` must be a list of interface names");
    names.push_back(n.get<std::string>());
  }
  return std::optional<std::vector<std::string>>(std::move(names));
}

std::optional<std::vector<std::string>> tether_lan_interfaces() {
  const auto path = app::app_data_dir() / kLanConfigFile;
  auto text = core::env().read_file_if_exists(path);
  if (text && !*text) return std::nullopt;
  auto parsed = text ? tether_lan_config_parse(**text)
                     : core::Result<std::optional<std::vector<std::string>>>(core::err(text.error()));
  if (parsed) return std::move(*parsed);
  app::set_aside_unreadable_file(path, "tether", parsed.error() + "; using every interface");
  return std::nullopt;
}

LanSeams tether_lan_default_seams() {
  LanSeams s;
  s.open_transport = []() -> core::Result<std::unique_ptr<mdns::DatagramTransport>> {
    auto t = mdns::UdpTransport::open(tether_lan_interfaces());
    if (!t) return core::err(t.error());
    return std::unique_ptr<mdns::DatagramTransport>(std::move(*t));
  };
  s.local_ipv4 = mdns::udp_local_ipv4;
  return s;
}

core::Result<LanSide> tether_lan_start(const SessionKeysPtr& keys, uint64_t generation, const LanSeams& seams) {
  const std::string own = tether_key_id(keys->keys.public_key);
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return core::err(std::string("bind: ") + std::strerror(errno));
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  any.sin_port = 0;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 || ::listen(listener, 16) != 0) {
    std::string e = std::string("bind: ") + std::strerror(errno);
    ::close(listener);
    return core::err(e);
  }
  if (::fcntl(listener, F_SETFL, ::fcntl(listener, F_GETFL) | O_NONBLOCK) != 0) {
    std::string e = std::string("nonblocking: ") + std::strerror(errno);
    ::close(listener);
    return core::err(e);
  }
  socklen_t len = sizeof any;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&any), &len);
  const uint16_t port = ntohs(any.sin_port);
  auto fail = [&](const std::string& e) {
    ::close(listener);
    return core::err(e);
  };

  auto transport = seams.open_transport();
  if (!transport) return fail("mdns daemon: " + transport.error());
  auto daemon = std::make_shared<mdns::MdnsDaemon>(std::move(*transport), mdns::MdnsDaemon::Options{});
  if (auto st = daemon->started(); !st) return fail("mdns daemon: " + st.error());
  mdns::ServiceInfo info;
  info.type = kServiceType;
  info.instance = "zorva-" + own;
  info.host = info.instance + ".local.";
  info.port = port;
  info.properties = {{"fp", own}};
  const auto ipv4 = seams.local_ipv4();
  if (ipv4) {
    mdns::Ipv4 a{};
    if (::inet_pton(AF_INET, ipv4->c_str(), a.data()) != 1) return fail("service info: bad address " + *ipv4);
    info.addresses = {a};
  }
  const std::string full_name = info.full_name();
  if (auto st = daemon->register_service(info); !st) return fail("mdns register: " + st.error());
  auto channel = daemon->browse(kServiceType);
  log(app::LogLevel::Info, "LAN up: port=" + std::to_string(port) + " ipv4=" + ipv4.value_or("auto") +
                               " key=" + tether_short_id(own));

  auto& threads = tether_work_threads();
  if (auto st = threads.spawn_named("tether-accept", [listener, generation, keys] {
        tether_lan_accept_loop(listener, generation, keys);
      });
      !st) {
    daemon->shutdown();
    return fail(st.error());
  }
  if (auto st = threads.spawn_named("tether-browse", [own, channel, generation] { browse_loop(own, channel, generation); });
      !st) {
    daemon->shutdown();
    return core::err(st.error());
  }
  if (auto st = threads.spawn_named("tether-supervisor",
                                    [generation, probe = seams.local_ipv4] { supervisor_loop(generation, probe); });
      !st) {
    daemon->shutdown();
    return core::err(st.error());
  }
  LanSide side;
  side.keys = keys;
  side.own_key_id = own;
  side.advertised_ipv4 = ipv4;
  side.stop_discovery = [daemon, full_name] {
    (void)daemon->unregister(full_name);
    daemon->shutdown();
  };
  side.dial_pass = tether_lan_dial_pass;
  return side;
}

}  // namespace quillon::tether

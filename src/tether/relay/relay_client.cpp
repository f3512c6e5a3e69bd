#include "tether/relay/relay_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <deque>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/logger.h"
#include "core/clock.h"

namespace quillon::tether {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ws = beast::websocket;
using tcp = asio::ip::tcp;
using json = nlohmann::json;

constexpr const char* kJoinRef = "1";
// How long a close on stop may take before the task lets the socket go.
constexpr std::chrono::seconds kCloseLimit{1};
// How long one channel message may take to be written.
constexpr std::chrono::seconds kSendLimit{30};

void log(app::LogLevel level, const std::string& text) { app::session_log_line(level, "tether", text); }

// Runs io until `done` or until `limit` has passed on a timer of the io's
// own: a bound on network work, real time like the socket's own time-outs.
void run_io_until(asio::io_context& io, const bool& done, std::chrono::steady_clock::duration limit) {
  auto expired = std::make_shared<bool>(false);
  asio::steady_timer bound(io, limit);
  bound.async_wait([expired](const boost::system::error_code& ec) {
    if (!ec) *expired = true;
  });
  while (!done && !*expired) {
    io.run_one_for(kRelayPollSlice);
    if (io.stopped()) io.restart();
  }
}

std::string percent_encode(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

struct Origin {
  bool tls = true;
  std::string host;
  std::string port;
};

core::Result<Origin> origin_of(std::string_view url) {
  Origin o;
  if (url.starts_with("https://")) {
    url.remove_prefix(8);
    o.port = "443";
  } else if (url.starts_with("http://")) {
    url.remove_prefix(7);
    o.tls = false;
    o.port = "80";
  } else {
    return core::err("unsupported backend address");
  }
  auto end = url.find_first_of("/?#");
  std::string_view authority = url.substr(0, end);
  if (authority.empty()) return core::err("unsupported backend address");
  if (authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return core::err("unsupported backend address");
    o.host = std::string(authority.substr(1, close - 1));
    if (close + 1 < authority.size() && authority[close + 1] == ':') o.port = std::string(authority.substr(close + 2));
  } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    o.host = std::string(authority.substr(0, colon));
    o.port = std::string(authority.substr(colon + 1));
  } else {
    o.host = std::string(authority);
  }
  return o;
}

// One connection's state (owned by the task).
struct Channel {
  Channel(std::string token, std::string channel_topic)
      : access_token(std::move(token)), topic(std::move(channel_topic)) {}
  std::string access_token;
  std::string topic;  // "realtime:<topic>"
  uint64_t ref = 1;
  std::optional<std::pair<std::string, core::SteadyTime>> pending_heartbeat;
};

// The outcome of one connection: an error to retry after, or the end of
// the task's generation.
struct Ended {
  bool exit = false;
  std::string error;
};

template <class Stream>
class Connection {
 public:
  Connection(asio::io_context& io, Stream& stream, const RelayClientParts& parts, uint64_t generation,
             uint64_t& delay)
      : io_(io), ws_(stream), parts_(parts), generation_(generation), delay_(delay) {}

  // Runs io until `done` or the real-time limit.
  void run_until(const bool& done, std::chrono::steady_clock::duration limit) { run_io_until(io_, done, limit); }

  std::optional<std::string> send(const std::string& text) {
    bool done = false;
    beast::error_code result;
    ws_.text(true);
    ws_.async_write(asio::buffer(text), [&](beast::error_code ec, size_t) {
      result = ec;
      done = true;
    });
    run_until(done, kSendLimit);
    if (!done) return std::string("socket send: timed out");
    if (result) return "socket send: " + result.message();
    return std::nullopt;
  }

  void arm_read() {
    ws_.async_read(buffer_, [this](beast::error_code ec, size_t) {
      if (ec) {
        if (ec == ws::error::closed) read_error_ = "server closed the socket";
        else if (ec == asio::error::eof || ec == asio::error::connection_reset) read_error_ = "socket closed";
        else read_error_ = "socket: " + ec.message();
        return;
      }
      if (ws_.got_text()) inbox_.push_back(beast::buffers_to_string(buffer_.data()));
      buffer_.consume(buffer_.size());
      arm_read();
    });
  }

  Ended run(Channel& c) {
    if (auto e = send(relay_join_message(c.topic, c.access_token))) return {false, *e};
    arm_read();
    auto& clock = core::clock();
    auto next_heartbeat = clock.now() + kRelayHeartbeatPeriod;
    auto next_housekeeping = clock.now();
    while (true) {
      io_.run_one_for(kRelayPollSlice);
      if (io_.stopped()) io_.restart();
      while (!inbox_.empty()) {
        std::string text = std::move(inbox_.front());
        inbox_.pop_front();
        if (auto e = on_text(c, text)) return {false, *e};
      }
      if (read_error_) return {false, *read_error_};
      // A stop ends the connection at once (the housekeeping tick checks too).
      if (parts_.generation() != generation_) {
        close();
        return {true, {}};
      }
      const auto now = clock.now();
      if (now >= next_heartbeat) {
        next_heartbeat = now + kRelayHeartbeatPeriod;
        const std::string ref = std::to_string(++c.ref);
        if (auto e = send(relay_heartbeat_message(ref))) return {false, *e};
        if (!c.pending_heartbeat) c.pending_heartbeat = std::make_pair(ref, now);
      }
      if (now >= next_housekeeping) {
        next_housekeeping = now + kRelayHousekeepingPeriod;
        if (parts_.generation() != generation_) {
          close();
          return {true, {}};
        }
        if (c.pending_heartbeat && now - c.pending_heartbeat->second > kRelayHeartbeatLimit)
          return {false, "heartbeat unanswered"};
        if (parts_.cache->renewal_due(parts_.now_unix())) {
          auto fresh = parts_.refresh();
          if (!fresh) return {false, "token renewal failed (" + fresh.error() + ")"};
          c.access_token = *fresh;
          if (auto e = send(relay_token_message(c.topic, std::to_string(++c.ref), *fresh))) return {false, *e};
          log(app::LogLevel::Debug, "relay: listening session renewed");
        }
      }
    }
  }

 private:
  // Acts on one text message; the connection's failure, if it fails.
  std::optional<std::string> on_text(Channel& c, const std::string& text) {
    json m = json::parse(text, nullptr, false);
    if (m.is_discarded() || !m.is_object()) return std::nullopt;
    auto str = [](const json& o, const char* k) -> std::string {
      auto it = o.find(k);
      return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    const std::string event = str(m, "event");
    const std::string ref = str(m, "ref");
    const json payload = m.contains("payload") && m["payload"].is_object() ? m["payload"] : json::object();
    if (event == "phx_reply") {
      if (c.pending_heartbeat && str(m, "topic") == "phoenix" && ref == c.pending_heartbeat->first)
        c.pending_heartbeat.reset();
      if (ref == kJoinRef) {
        if (str(payload, "status") == "ok") {
          delay_ = kRelayFirstDelay;
          log(app::LogLevel::Info, "relay: connected");
          parts_.set_state(RelayState::Connected);
          return std::nullopt;
        }
        std::string reason = "refused";
        if (payload.contains("response") && payload["response"].is_object()) {
          const auto& r = payload["response"];
          if (r.contains("reason") && r["reason"].is_string()) reason = r["reason"];
        }
        return "join refused: " + reason;
      }
      return std::nullopt;
    }
    if (event == "broadcast") {
      if (!payload.contains("payload") || !payload["payload"].is_object()) return std::nullopt;
      const auto& inner = payload["payload"];
      auto from = inner.find("from");
      auto ct = inner.find("ct");
      if (from == inner.end() || ct == inner.end() || !from->is_string() || !ct->is_string()) return std::nullopt;
      parts_.dispatch(from->get<std::string>(), ct->get<std::string>());
      return std::nullopt;
    }
    if (event == "phx_error") return "channel error";
    if (event == "phx_close") return "channel closed";
    if (event == "system" && str(payload, "status") == "error") {
      auto msg = payload.find("message");
      return "realtime: " + (msg != payload.end() && msg->is_string() ? msg->get<std::string>() : std::string("error"));
    }
    return std::nullopt;
  }

  void close() {
    bool done = false;
    ws_.async_close(ws::close_reason{}, [&](beast::error_code) { done = true; });
    run_until(done, kCloseLimit);
  }

  asio::io_context& io_;
  Stream& ws_;
  const RelayClientParts& parts_;
  uint64_t generation_;
  uint64_t& delay_;
  beast::flat_buffer buffer_;
  std::deque<std::string> inbox_;
  std::optional<std::string> read_error_;
};

// Opens the socket and serves the channel; the outcome of the connection.
Ended connect_and_serve(const RelayClientParts& parts, uint64_t generation, uint64_t& delay, Channel& c) {
  auto url = relay_websocket_url(parts.backend_url(), parts.anon_key());
  if (!url) return {false, "connect: " + url.error()};
  auto origin = origin_of(parts.backend_url());
  if (!origin) return {false, "connect: " + origin.error()};
  const std::string target = url->substr(url->find("/realtime/"));
  const std::string host_header = origin->host + ":" + origin->port;

  asio::io_context io;
  tcp::resolver resolver(io);
  bool done = false;
  beast::error_code failure;
  bool timed_out = false;

  auto finish_connect = [&](auto& ws, auto&& after_tcp) {
    auto& lowest = beast::get_lowest_layer(ws);
    lowest.expires_after(kRelayConnectLimit);
    resolver.async_resolve(origin->host, origin->port, [&](beast::error_code ec, tcp::resolver::results_type r) {
      if (ec) {
        failure = ec;
        done = true;
        return;
      }
      lowest.async_connect(r, [&](beast::error_code ec2, const tcp::endpoint&) {
        if (ec2) {
          failure = ec2;
          done = true;
          return;
        }
        after_tcp();
      });
    });
    run_io_until(io, done, kRelayConnectLimit + std::chrono::seconds(1));
    if (!done || failure == beast::error::timeout) timed_out = true;
    lowest.expires_never();
  };

  auto serve = [&](auto& ws) -> Ended {
    if (timed_out) return {false, "connect timed out"};
    if (failure) return {false, "connect: " + failure.message()};
    ws.set_option(ws::stream_base::timeout::suggested(beast::role_type::client));
    Connection conn(io, ws, parts, generation, delay);
    return conn.run(c);
  };

  auto handshake = [&](auto& ws) {
    ws.async_handshake(host_header, target, [&](beast::error_code ec) {
      failure = ec;
      done = true;
    });
  };

  if (!origin->tls) {
    ws::stream<beast::tcp_stream> socket(io);
    finish_connect(socket, [&] { handshake(socket); });
    return serve(socket);
  }
  asio::ssl::context tls(asio::ssl::context::tls_client);
  tls.set_default_verify_paths();
  tls.set_verify_mode(asio::ssl::verify_peer);
  ws::stream<beast::ssl_stream<beast::tcp_stream>> socket(io, tls);
  SSL_set_tlsext_host_name(socket.next_layer().native_handle(), origin->host.c_str());
  socket.next_layer().set_verify_callback(asio::ssl::host_name_verification(origin->host));
  finish_connect(socket, [&] {
    socket.next_layer().async_handshake(asio::ssl::stream_base::client, [&](beast::error_code ec) {
      if (ec) {
        failure = ec;
        done = true;
        return;
      }
      handshake(socket);
    });
  });
  return serve(socket);
}

// The session for a connection attempt, as the cache allows.
core::Result<Channel> choose_session(const RelayClientParts& parts) {
  auto cached = parts.cache->get();
  auto choice = relay_session_choice(cached, parts.now_unix());
  if (choice == RelaySessionChoice::UseCached) return Channel{cached->access_token, "realtime:" + cached->topic};
  if (choice == RelaySessionChoice::Refresh) {
    if (auto fresh = parts.refresh()) return Channel{*fresh, "realtime:" + cached->topic};
  }
  auto body = parts.subscribe();
  if (!body) return core::err("subscribe: " + body.error());
  return Channel{body->access_token, "realtime:" + body->topic};
}

}  // namespace

namespace {
std::string compact(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}
}  // namespace

std::string relay_join_message(std::string_view channel_topic, std::string_view access_token) {
  using oj = nlohmann::ordered_json;
  oj config = {{"broadcast", {{"self", false}, {"ack", false}}}, {"presence", {{"key", ""}}}, {"private", true}};
  oj payload = {{"config", std::move(config)}, {"access_token", access_token}};
  return compact({{"topic", channel_topic},
                  {"event", "phx_join"},
                  {"payload", std::move(payload)},
                  {"ref", kJoinRef},
                  {"join_ref", kJoinRef}});
}

std::string relay_heartbeat_message(std::string_view ref) {
  return compact({{"topic", "phoenix"}, {"event", "heartbeat"}, {"payload", nlohmann::ordered_json::object()}, {"ref", ref}});
}

std::string relay_token_message(std::string_view channel_topic, std::string_view ref, std::string_view access_token) {
  return compact({{"topic", channel_topic},
                  {"event", "access_token"},
                  {"payload", {{"access_token", access_token}}},
                  {"ref", ref}});
}

core::Result<std::string> relay_websocket_url(std::string_view backend_url, std::string_view anon_key) {
  auto o = origin_of(backend_url);
  if (!o) return core::err(o.error());
  const bool brackets = o->host.find(':') != std::string::npos;
  const std::string host = brackets ? "[" + o->host + "]" : o->host;
  std::string out = o->tls ? "wss://" + host + (o->port == "443" ? "" : ":" + o->port)
                           : "ws://" + host + (o->port == "80" ? "" : ":" + o->port);
  return out + "/realtime/v1/websocket?apikey=" + percent_encode(anon_key) + "&vsn=1.0.0";
}

std::string relay_error_redacted(std::string text, std::string_view anon_key) {
  if (anon_key.empty()) return text;
  for (size_t at = text.find(anon_key); at != std::string::npos; at = text.find(anon_key, at + 1))
    text.replace(at, anon_key.size(), "…");
  return text;
}

void tether_relay_client(uint64_t generation, const RelayClientParts& parts) {
  uint64_t delay = kRelayFirstDelay;
  while (parts.generation() == generation) {
    parts.set_state(RelayState::Connecting);
    std::string error;
    auto channel = choose_session(parts);
    if (!channel) {
      error = channel.error();
    } else {
      Ended end = connect_and_serve(parts, generation, delay, *channel);
      if (end.exit) return;
      error = std::move(end.error);
    }
    if (parts.generation() != generation) return;
    error = relay_error_redacted(std::move(error), parts.anon_key());
    log(app::LogLevel::Warn, "relay: " + error + " — retry in " + std::to_string(delay) + "s");
    parts.set_state(RelayState::Error);
    for (uint64_t i = 0; i < delay; ++i) {
      if (parts.generation() != generation) return;
      core::clock().sleep_for(std::chrono::seconds(1));
    }
    delay = std::min(delay * 2, kRelayMaxDelay);
  }
}

}  // namespace quillon::tether

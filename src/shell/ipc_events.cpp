#include "shell/ipc_events.h"

#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include "net/loopback_server.h"

namespace quillon::shell {

namespace {

struct Page {
  std::string label;
  std::shared_ptr<net::WebSocketPeer> peer;
};

struct Channel {
  std::mutex mu;
  std::vector<Page> pages;
  std::deque<PageEventRecord> log;
  size_t log_bytes = 0;  // the payload texts the log holds
  uint64_t next_seq = 1;
  std::multimap<std::string, PageEventListener> listeners;
};

Channel& channel() {
  static Channel* c = new Channel();  // lives until the process ends
  return *c;
}

// Text that is not valid UTF-8 is replaced, so a message always leaves.
std::string message_text(const nlohmann::ordered_json& message) {
  return message.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The log record of a message: events by name, hook calls as "hook:<name>".
PageEventRecord record_of(const nlohmann::ordered_json& message, const std::string& target) {
  PageEventRecord r{0, "", target, nullptr};
  std::string kind = message.value("kind", "");
  std::string name = message.contains("name") && message["name"].is_string() ? message["name"].get<std::string>() : "";
  nlohmann::ordered_json payload;
  if (kind == "hook") {
    r.name = "hook:" + name;
    payload = message.contains("args") ? message["args"] : nlohmann::ordered_json::array();
  } else if (kind == "reload") {
    r.name = "reload";
  } else {
    r.name = name;
    payload = message.contains("payload") ? message["payload"] : nlohmann::ordered_json();
  }
  r.payload_text = message_text(payload);
  // A long payload is kept as its text alone (the log's readers parse it).
  if (r.payload_text.size() <= kEventLogTextOnly) r.payload = nlohmann::json(payload);
  return r;
}

// Records the message and sends its text to the pages `include` accepts.
template <class Pred>
void send_where(const nlohmann::ordered_json& message, const std::string& target, Pred include) {
  const std::string text = message_text(message);
  PageEventRecord r = record_of(message, target);
  std::vector<std::shared_ptr<net::WebSocketPeer>> peers;
  {
    Channel& c = channel();
    std::lock_guard g(c.mu);
    r.seq = c.next_seq++;
    c.log_bytes += r.payload_text.size();
    c.log.push_back(std::move(r));
    while (c.log.size() > kEventLogLimit || (c.log_bytes > kEventLogBytes && c.log.size() > 1)) {
      c.log_bytes -= c.log.front().payload_text.size();
      c.log.pop_front();
    }
    for (const auto& p : c.pages) {
      if (include(p.label)) peers.push_back(p.peer);
    }
  }
  for (const auto& peer : peers) peer->send(text);
}

nlohmann::ordered_json event_message(const std::string& event, const nlohmann::ordered_json& payload) {
  nlohmann::ordered_json message;
  message["kind"] = "event";
  message["name"] = event;
  message["payload"] = payload;
  return message;
}

}  // namespace

void page_send(const std::optional<std::string>& label, const nlohmann::ordered_json& message) {
  if (label) send_where(message, *label, [&](const std::string& l) { return l == *label; });
  else send_where(message, "*", [](const std::string&) { return true; });
}

void emit(const std::string& event, const nlohmann::ordered_json& payload) {
  page_send(std::nullopt, event_message(event, payload));
}

void emit_to(const std::string& label, const std::string& event, const nlohmann::ordered_json& payload) {
  page_send(label, event_message(event, payload));
}

void page_reload(const std::string& label) { page_send(label, nlohmann::ordered_json{{"kind", "reload"}}); }

void emit_ordered(const std::string& event, const nlohmann::ordered_json& payload) { emit(event, payload); }

void emit_to_ordered(const std::string& label, const std::string& event, const nlohmann::ordered_json& payload) {
  emit_to(label, event, payload);
}

std::vector<PageEventRecord> event_log_after(uint64_t seq) {
  Channel& c = channel();
  std::lock_guard g(c.mu);
  std::vector<PageEventRecord> out;
  for (const auto& r : c.log) {
    if (r.seq > seq) out.push_back(r);
  }
  return out;
}

void listen_global(const std::string& event, PageEventListener fn) {
  Channel& c = channel();
  std::lock_guard g(c.mu);
  c.listeners.emplace(event, std::move(fn));
}

void deliver_page_event(const std::string& from_label, const std::string& event, const nlohmann::ordered_json& payload,
                        const std::optional<std::string>& target_label) {
  std::vector<PageEventListener> fns;
  {
    Channel& c = channel();
    std::lock_guard g(c.mu);
    auto [b, e] = c.listeners.equal_range(event);
    for (auto it = b; it != e; ++it) fns.push_back(it->second);
  }
  // Listeners run outside the lock, so they may emit or listen themselves.
  if (!fns.empty()) {
    const nlohmann::json sorted = payload;
    for (const auto& fn : fns) fn(from_label, sorted);
  }
  const auto message = event_message(event, payload);
  if (target_label) send_where(message, *target_label, [&](const std::string& l) { return l == *target_label; });
  else send_where(message, "*", [&](const std::string& l) { return l != from_label; });
}

void page_connected(const std::string& label, std::shared_ptr<net::WebSocketPeer> peer) {
  Channel& c = channel();
  std::lock_guard g(c.mu);
  c.pages.push_back(Page{label, std::move(peer)});
}

void page_disconnected(const std::shared_ptr<net::WebSocketPeer>& peer) {
  Channel& c = channel();
  std::lock_guard g(c.mu);
  std::erase_if(c.pages, [&](const Page& p) { return p.peer == peer; });
}

std::vector<std::string> connected_page_labels() {
  Channel& c = channel();
  std::lock_guard g(c.mu);
  std::vector<std::string> out;
  for (const auto& p : c.pages) out.push_back(p.label);
  return out;
}

}  // namespace quillon::shell

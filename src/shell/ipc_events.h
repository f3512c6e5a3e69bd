// The page channel: messages from the back end to the pages, over one
// WebSocket per page (GET /ipc/events?label=<label>&key=<secret>). Messages
// are JSON objects:
//   {"kind":"event","name":<event>,"payload":<json>}
//   {"kind":"hook","name":<function>,"args":[...]}
//   {"kind":"reload"}          the page loads its own address again
// Payloads keep their members in the order the sender gave them (a record
// written member by member reaches the page in its own order); a payload
// built as a plain nlohmann::json arrives sorted by name.
// Every message sent is recorded in an in-process event log (the host
// control's GET /events reads it): events under their name, hook calls as
// "hook:<function>" with the arguments as payload, a reload as "reload"
// with a null payload; target is the label, or
// "*" for every page. The log keeps the newest kEventLogLimit records, and
// of those no more than kEventLogBytes of payload text (the newest record
// always stays), so that a few events carrying a long text do not keep it
// in memory long after.
//
// Back-end listeners of page events (listen_global) run when a page's event
// is delivered (deliver_page_event), on the delivering thread.
//
// Any thread. Sending is synchronous: when page_send returns, the message has
// been written to every connected page it targets, so an event a command
// emits leaves before the command's reply.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillon::net {
class WebSocketPeer;
}

namespace quillon::shell {

inline constexpr size_t kEventLogLimit = 10000;
inline constexpr size_t kEventLogBytes = size_t{4} << 20;
inline constexpr size_t kEventLogTextOnly = size_t{64} << 10;

// Sends one message to the pages with that label, or to every page (nullopt).
void page_send(const std::optional<std::string>& label, const nlohmann::ordered_json& message);
// An event to every window.
void emit(const std::string& event, const nlohmann::ordered_json& payload);
// An event to the window with this label only.
void emit_to(const std::string& label, const std::string& event, const nlohmann::ordered_json& payload);
// Has the window's page load its current address again (a page that is not
// open anywhere has nothing to reload).
void page_reload(const std::string& label);
// Earlier names of emit and emit_to, from when only these kept the order.
void emit_ordered(const std::string& event, const nlohmann::ordered_json& payload);
void emit_to_ordered(const std::string& label, const std::string& event, const nlohmann::ordered_json& payload);

struct PageEventRecord {
  uint64_t seq;
  std::string name, target;
  // Null for a payload whose text is longer than kEventLogTextOnly: read
  // payload_text then.
  nlohmann::json payload;
  // The payload's compact text as the pages received it, members in the
  // order sent (a hook call's: its argument list).
  std::string payload_text = {};
};
// The recorded messages with a sequence number above `seq`, oldest first.
std::vector<PageEventRecord> event_log_after(uint64_t seq);

using PageEventListener = std::function<void(const std::string& label, const nlohmann::json& payload)>;
// Adds a back-end listener of the page event `event`.
void listen_global(const std::string& event, PageEventListener fn);
// A page emitted an event: runs the back-end listeners, then forwards it to
// the other pages, or only to target_label when given.
void deliver_page_event(const std::string& from_label, const std::string& event, const nlohmann::ordered_json& payload,
                        const std::optional<std::string>& target_label);

// The page registry the WebSocket endpoint fills: a page connects under its
// label and leaves when its socket closes.
void page_connected(const std::string& label, std::shared_ptr<net::WebSocketPeer> peer);
void page_disconnected(const std::shared_ptr<net::WebSocketPeer>& peer);
// Labels of the connected pages (one entry per connection).
std::vector<std::string> connected_page_labels();

}  // namespace quillon::shell

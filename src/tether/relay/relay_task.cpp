#include "tether/relay/relay_task.h"

#include "app/logger.h"
#include "core/clock.h"
#include "net/backend_config.h"
#include "tether/mod/runtime.h"
#include "tether/push/push.h"
#include "tether/relay/relay_receive.h"
#include "tether/tether_parts.h"

namespace quillon::tether {

namespace {
int64_t now_unix() {
  return std::chrono::duration_cast<std::chrono::seconds>(core::clock().utc_now().time_since_epoch()).count();
}
}  // namespace

RelayClientParts tether_relay_client_parts(uint64_t generation) {
  RelayClientParts p;
  p.generation = tether_relay_generation;
  p.set_state = [generation](RelayState s) { tether_relay_state_set(generation, static_cast<uint8_t>(s)); };
  p.cache = &tether_relay_session();
  p.now_unix = now_unix;
  p.subscribe = [] { return tether_relay_subscribe(tether_relay_session(), now_unix()); };
  p.refresh = [] { return tether_relay_refresh_token(tether_relay_session(), now_unix()); };
  p.backend_url = [] { return net::backend_config().url; };
  p.anon_key = [] { return net::backend_config().anon_key; };
  p.dispatch = [](std::string from, std::string ct) {
    auto spawn = tether_parts().spawn;
    core::Status st = spawn ? spawn([from = std::move(from), ct = std::move(ct)] { tether_relay_receive(from, ct); })
                            : core::err("no run time");
    if (!st) app::session_log_line(app::LogLevel::Warn, "tether", "relay: dispatch could not start: " + st.error());
  };
  return p;
}

void tether_relay_run(uint64_t generation) { tether_relay_client(generation, tether_relay_client_parts(generation)); }

}  // namespace quillon::tether

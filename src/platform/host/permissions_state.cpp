#include "platform/host/permissions_state.h"

#include <atomic>

namespace quillon::platform::host {

namespace {
std::atomic<bool> g_ax{true};
std::atomic<bool> g_listen{true};
std::atomic<bool> g_secure{false};
}  // namespace

bool ax_is_process_trusted() { return g_ax.load(); }
bool preflight_listen_event_access() { return g_listen.load(); }
bool is_secure_event_input_enabled() { return g_secure.load(); }
void permissions_state_set_accessibility(bool trusted) { g_ax.store(trusted); }
void permissions_state_set_listen_event(bool granted) { g_listen.store(granted); }
void permissions_state_set_secure_input(bool on) { g_secure.store(on); }

}  // namespace quillon::platform::host

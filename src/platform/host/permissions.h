// The host's privacy permissions and Secure Event Input: Accessibility trust
// (with its prompt), listen-event access (Input Monitoring) and the Secure Input
// state. Starts with trust and access granted and Secure Input off. The members
// mirror the system calls the platform layer uses; tests and the control
// surface change the state with set_*. Prompts only record that they were shown:
// like the real system, asking does not grant. Any thread.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>

#include "platform/host/desktop.h"

namespace quillon::platform::host {

struct PermissionState {
  bool accessibility = true;
  bool listen_event = true;
  bool secure_input = false;
};

// The model's permissions: the simulated desktop's PermissionService.
class Permissions final : public PermissionService {
 public:
  // AXIsProcessTrusted.
  bool ax_is_process_trusted() const override { return trusted_.load(std::memory_order_acquire); }
  // AXIsProcessTrustedWithOptions with kAXTrustedCheckOptionPrompt: shows the
  // prompt (counted) while not trusted; answers the trust.
  bool ax_is_process_trusted_with_prompt() override;
  // Whether the dictionary and number classes that build the prompt option exist.
  bool prompt_option_classes_available() const override;
  // CGPreflightListenEventAccess.
  bool preflight_listen_event_access() const override;
  // CGRequestListenEventAccess: records the request; answers the access.
  bool request_listen_event_access() override;
  // IsSecureEventInputEnabled.
  bool is_secure_event_input_enabled() const override;

  PermissionState state() const;
  void set_accessibility(bool trusted);
  void set_listen_event(bool granted);
  void set_secure_input(bool on);
  void set_prompt_option_classes_available(bool available);
  int accessibility_prompts() const;
  int listen_event_requests() const;

  // Back to the starting state; counters zero.
  void reset();

 private:
  mutable std::mutex mu_;
  PermissionState state_;
  // state_.accessibility, read without the lock: every Accessibility call
  // asks it.
  std::atomic<bool> trusted_{true};
  bool prompt_classes_ = true;
  int ax_prompts_ = 0;
  int listen_requests_ = 0;
};

// Inline: every Accessibility call asks it.
inline Permissions& permissions_host() {
  static Permissions* p = new Permissions();
  return *p;
}

}  // namespace quillon::platform::host

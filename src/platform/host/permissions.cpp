#include "platform/host/permissions.h"

namespace quillon::platform::host {


bool Permissions::ax_is_process_trusted_with_prompt() {
  std::lock_guard g(mu_);
  if (!state_.accessibility) ++ax_prompts_;
  return state_.accessibility;
}

bool Permissions::prompt_option_classes_available() const {
  std::lock_guard g(mu_);
  return prompt_classes_;
}

bool Permissions::preflight_listen_event_access() const {
  std::lock_guard g(mu_);
  return state_.listen_event;
}

bool Permissions::request_listen_event_access() {
  std::lock_guard g(mu_);
  ++listen_requests_;
  return state_.listen_event;
}

bool Permissions::is_secure_event_input_enabled() const {
  std::lock_guard g(mu_);
  return state_.secure_input;
}

PermissionState Permissions::state() const {
  std::lock_guard g(mu_);
  return state_;
}

void Permissions::set_accessibility(bool trusted) {
  std::lock_guard g(mu_);
  state_.accessibility = trusted;
  trusted_.store(trusted, std::memory_order_release);
}

void Permissions::set_listen_event(bool granted) {
  std::lock_guard g(mu_);
  state_.listen_event = granted;
}

void Permissions::set_secure_input(bool on) {
  std::lock_guard g(mu_);
  state_.secure_input = on;
}

void Permissions::set_prompt_option_classes_available(bool available) {
  std::lock_guard g(mu_);
  prompt_classes_ = available;
}

int Permissions::accessibility_prompts() const {
  std::lock_guard g(mu_);
  return ax_prompts_;
}

int Permissions::listen_event_requests() const {
  std::lock_guard g(mu_);
  return listen_requests_;
}

void Permissions::reset() {
  std::lock_guard g(mu_);
  state_ = {};
  trusted_.store(state_.accessibility, std::memory_order_release);
  prompt_classes_ = true;
  ax_prompts_ = 0;
  listen_requests_ = 0;
}

}  // namespace quillon::platform::host

// The popup's login threads: a stored login picked in the completion popup
// (or by trigger_expansion with its id) is typed into the application the
// person came from. One thread per pick: it waits 100 ms for the popup to
// close, deletes the typed query, then either plays the entry's auto-login
// steps or pastes the user name, Tab and the password through the
// pasteboard and gives the pasteboard back after 1000 ms. Before each paste
// it checks that the application in front is still the one that was in front
// when the thread began; otherwise nothing more is pasted. Unprotected
// passwords count the use; vault entries do not. Failures are logged, never
// answered; no secret reaches a log.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "autologin/auto_login_step.h"
#include "core/result.h"

namespace quillon::smart_complete {

inline constexpr std::chrono::milliseconds kLoginFocusWait{100};
inline constexpr std::chrono::milliseconds kLoginAfterDelete{10};
inline constexpr std::chrono::milliseconds kLoginBeforeEnter{50};

struct LoginExpansionRequest {
  std::string entry_id;
  std::string password;
  std::optional<std::string> username;
  uint64_t delete_count = 0;  // characters typed before the popup opened
  bool with_username = false;
  bool auto_submit = false;
  std::vector<autologin::AutoLoginStep> steps;
  bool use_autologin = false;
};

void popup_password_expansion_thread(LoginExpansionRequest request);
void popup_vault_expansion_thread(LoginExpansionRequest request);

// Start the threads above; the error when a thread cannot start.
core::Status popup_password_expansion_start(LoginExpansionRequest request);
core::Status popup_vault_expansion_start(LoginExpansionRequest request);

}  // namespace quillon::smart_complete

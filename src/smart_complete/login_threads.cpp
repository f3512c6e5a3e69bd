#include "smart_complete/login_threads.h"

#include <optional>

#include "app/logger.h"
#include "autologin_player/autologin_player.h"
#include "core/clock.h"
#include "core/utf8.h"
#include "expansion/delivery/paste_services.h"
#include "expansion/delivery/pasteboard_restore.h"
#include "expansion/expansion_jobs.h"
#include "keyboard/expansion_undoer.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/tap/key_codes.h"
#include "platform/macos/textacq/text_acquisition.h"
#include "smart_complete/pick_threads.h"
#include "unprotected_passwords/unprotected_password_store.h"

namespace quillon::smart_complete {

namespace {

namespace mac = platform::macos;

void sleep_for(std::chrono::milliseconds d) { core::clock().sleep_for(d); }

void enter_tap() {
  mac::SyntheticInputScope output;
  (void)mac::post_key_event(mac::kKeyCodeReturn, true, 0);
  sleep_for(std::chrono::milliseconds(5));
  (void)mac::post_key_event(mac::kKeyCodeReturn, false, 0);
}

struct RequestSecrets {
  LoginExpansionRequest& r;
  ~RequestSecrets() {
    expansion::secret_wipe(r.password);
    for (auto& step : r.steps)
      if (auto* t = std::get_if<autologin::TypeText>(&step); t && t->secret) expansion::secret_wipe(t->text);
  }
};

void login_thread(LoginExpansionRequest r, bool unprotected) {
  RequestSecrets secrets{r};
  auto count_use = [&] {
    if (!unprotected) return;  // vault entries are not counted from the popup
    if (auto st = unprotected_passwords::unprotected_password_count_use(r.entry_id); !st)
      app::session_log_line(app::LogLevel::Warn, "expansion", "password use not counted: " + st.error());
  };
  sleep_for(kLoginFocusWait);
  // The popup is gone: the application in front now is where the login goes.
  const int32_t target = expansion::expansion_front_pid();
  std::optional<mac::SyntheticInputScope> injecting;
  injecting.emplace();
  (void)expansion::send_backspaces(r.delete_count);
  sleep_for(kLoginAfterDelete);

  if (r.use_autologin && !r.steps.empty()) {
    injecting.reset();
    autologin::AutoLoginTarget guard;
    if (target != 0) guard.still_in_front = [target] { return expansion::expansion_front_pid() == target; };
    (void)autologin::autologin_play_sequence(r.steps, {r.username, r.password}, guard);
    count_use();
    return;
  }

  auto lock = mac::textacq_lock();
  expansion::PasteboardCapture capture = expansion::clipboard_capture_for_restore();
  expansion::LoginPaste paste;
  if (r.with_username && r.username) paste.username = r.username;
  paste.password = r.password;
  paste.target_pid = target;
  paste.username_failed = "username clipboard write failed verification — aborting pass";
  expansion::LoginPasteResult result = expansion::login_paste(paste);
  injecting.reset();
  if (result.delivered) {
    if (r.auto_submit) {
      sleep_for(kLoginBeforeEnter);
      enter_tap();
    } else {
      keyboard::expansion_undoer_arm(core::utf8_char_count(r.password));
    }
  }
  expansion::login_restore_schedule(capture, result);
  lock.unlock();
  count_use();
}

core::Status start(std::function<void()> fn) {
  auto st = smart_complete_threads().spawn(std::move(fn));
  if (!st) return core::err("Failed to start the expansion thread: " + st.error());
  return {};
}

}  // namespace

void popup_password_expansion_thread(LoginExpansionRequest request) { login_thread(std::move(request), true); }
void popup_vault_expansion_thread(LoginExpansionRequest request) { login_thread(std::move(request), false); }

core::Status popup_password_expansion_start(LoginExpansionRequest request) {
  return start([r = std::move(request)]() mutable { popup_password_expansion_thread(std::move(r)); });
}
core::Status popup_vault_expansion_start(LoginExpansionRequest request) {
  return start([r = std::move(request)]() mutable { popup_vault_expansion_thread(std::move(r)); });
}

}  // namespace quillon::smart_complete

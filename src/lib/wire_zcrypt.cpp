// The zcrypt key tasks' wiring: the notes-key function over the program's
// HTTP client, the signed-in session, the run time's pools, the
// "zcrypt-ready" event and the follow-up pass after a key arrived.
#include <future>

#include "auth/auth_session.h"
#include "auth/device_fingerprint.h"
#include "commands/runtime.h"
#include "lib/wiring.h"
#include "net/backend_config.h"
#include "net/http_client.h"
#include "net/http_client_proxy.h"
#include "app/logger.h"
#include "notes/image_sync.h"
#include "notes/notes_store.h"
#include "shell/ipc_events.h"
#include "sync/tombstones.h"
#include "tether/mod/runtime.h"
#include "unprotected_passwords/rollout/key_tasks.h"
#include "unprotected_passwords/unprotected_password_commands.h"
#include "zcrypt/notes_key.h"

namespace quillon::lib {

namespace {

core::Result<zcrypt::NotesKeyReply> notes_key_over_http(const std::string& body) {
  auto client = net::http_client_with_proxy();
  if (!client) return core::err(client.error());
  const auto& cfg = net::backend_config();
  net::ClientRequest req;
  req.method = "POST";
  req.url = net::backend_function_url("notes-key");
  req.headers = {{"apikey", cfg.anon_key}, {"Authorization", "Bearer " + cfg.anon_key},
                 {"Content-Type", "application/json"}};
  req.body = body;
  auto res = (*client)->send(req);
  if (!res) return core::err(res.error());
  return zcrypt::NotesKeyReply{res->status, std::move(res->body)};
}

// Runs `work` on the blocking pool and waits for it; on the calling thread
// when the pool cannot take it.
void run_blocking_and_wait(std::function<void()> work) {
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  if (!commands::runtime_spawn_blocking([work, done] {
        work();
        done->set_value();
      })) {
    work();
    return;
  }
  finished.wait();
}

}  // namespace

void wire_zcrypt() {
  zcrypt::KeyTaskServices s;
  s.transport = notes_key_over_http;
  s.caller.session_token = auth::session_token_current;
  s.caller.device_fingerprint = auth::device_fingerprint;
  s.run_blocking = run_blocking_and_wait;
  s.emit_ready = [] { shell::emit("zcrypt-ready", nullptr); };
  // In this order: the notes open and seal, the note images left plain
  // while the key was missing are sealed and uploaded, the passwords reload,
  // then tether reads its sealed files.
  s.arrived.steps = {{"notes", [] {
                        if (auto st = notes::notes_seal_pass(); !st)
                          app::session_log_line(app::LogLevel::Error, "notes/seal",
                                                "reload after notes-key arrival failed: " + st.error());
                      }},
                     {"note_images", [] { notes::notes_images_sync_kick("nk-ready"); }},
                     {"unprotected_passwords", unprotected_passwords::unprotected_seal_reload},
                     {"tether", tether::tether_zcrypt_key_arrived}};
  zcrypt::key_task_services_set(std::move(s));
  // Deleted and restored passwords reach sync's tombstones, as the snippet
  // store's do.
  unprotected_passwords::UnprotectedPasswordParts parts;
  parts.tombstone_record = [](const std::string& id) {
    (void)sync::tombstone_record(id, unprotected_passwords::kUnprotectedFileType);
  };
  parts.tombstones_forget = [](const std::vector<std::string>& ids) { (void)sync::tombstones_forget(ids); };
  unprotected_passwords::unprotected_passwords_connect(std::move(parts));
  unprotected_passwords::key_task_starter_set(
      {auth::session_verified_recently, [](std::function<void()> task) {
         return commands::runtime_spawn(std::move(task)).ok();
       }});
}

}  // namespace quillon::lib

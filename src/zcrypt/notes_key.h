// The account's zcrypt key from the backend function notes-key.
//
// Both actions of the function ("get_or_create" here, "report" in the
// rollout of the unprotected passwords) go out the same way:
// notes_key_call posts the compact request body to
// "<backend>/functions/v1/notes-key" with the anonymous key as `apikey` and
// bearer, reads the whole body whatever the status and answers it with the
// status. The transport is the program's HTTP client with its proxy; tests
// hand in their own.
//
// zcrypt_key_fetch_task: the key fetch. It asks for the key, checks it
// ("nk:" id, 32 bytes of standard base64), installs it in the key slot (a
// key arriving after the slot was cleared, its account signed out meanwhile,
// is dropped and the fetch fails), and runs the follow-up pass (zcrypt_key_arrived: the steps other features
// registered, in order) before it emits "zcrypt-ready". Every outcome sets
// the fetch-attempted flag and clears fetch_in_flight; a failure is a WARN
// line "Z-Crypt key fetch failed (sealed data stays encrypted): <error>".
// Neither the key nor the session token ever reaches a log line.
//
// Runs on the asynchronous run time; the follow-up on its blocking pool.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"

namespace quillon::zcrypt {

struct NotesKeyReply {
  int status = 0;
  std::string body;
};

// Posts one request body to the function; fails only when no answer came.
using NotesKeyTransport = std::function<core::Result<NotesKeyReply>(const std::string& body)>;

// Who the request is for: the signed-in session's token (none: "Not
// authenticated") and this device's fingerprint.
struct NotesKeyCaller {
  std::function<std::optional<std::string>()> session_token;
  std::function<std::string()> device_fingerprint;
};

// The follow-up pass after a key arrived, as the features fill it in, run in
// list order: "notes" (the seal pass), "note_images" (the image sync kick),
// "unprotected_passwords" (the reload), "tether" (its sealed files). Each
// step logs its own failure.
struct KeyArrivedSteps {
  std::vector<std::pair<std::string, std::function<void()>>> steps;
};

struct KeyTaskServices {
  NotesKeyTransport transport;
  NotesKeyCaller caller;
  // Runs a piece of work on the blocking pool and waits for it.
  std::function<void(std::function<void()>)> run_blocking;
  // "zcrypt-ready" to every window (does nothing before the application exists).
  std::function<void()> emit_ready;
  KeyArrivedSteps arrived;
};

void key_task_services_set(KeyTaskServices services);
// The members still empty ("transport", "arrived: unprotected_passwords", ...)
// and a follow-up step out of its order ("arrived: <step> out of order").
std::vector<std::string> key_task_services_missing();
KeyTaskServices key_task_services();

// Steps common to both actions. notes_key_post: the request with
// session_token, device_fingerprint, then `extra_members` (compact JSON
// members, each with its leading comma); errors "Not authenticated" and
// "Network error: <cause>". The texts of a reply that does not read ("Failed
// to parse <what> response (<status>): <cause>") and of a refusal (the
// backend's message, else "Server error (<status>)").
core::Result<NotesKeyReply> notes_key_post(const KeyTaskServices& s, const std::string& action,
                                           const std::string& extra_members);
std::string notes_key_parse_error(std::string_view what, int status, std::string_view cause);
std::string notes_key_refusal(int status, const std::optional<std::string>& message);

std::atomic<bool>& zcrypt_fetch_in_flight();

// The fetch itself (step by step as above); the error text on failure.
core::Status zcrypt_key_fetch(const KeyTaskServices& s);
// The task: fetch, flags, log, follow-up, event.
void zcrypt_key_fetch_task();
// The follow-up pass (blocking pool).
void zcrypt_key_arrived();

}  // namespace quillon::zcrypt

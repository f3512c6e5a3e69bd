// The backend functions the local backend answers (/functions/v1/<name>).
// Each function family lives in its own functions_<family>.cpp and adds its
// functions in register_<family>_functions, called from
// register_builtin_functions (functions.cpp).
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "local_backend/store.h"
#include "net/http_types.h"

namespace quillon::local_backend {

struct FunctionCall {
  const net::HttpRequest& request;
  const nlohmann::json& body;   // the parsed JSON body (null when none)
  const std::string& action;    // "action" query parameter or body member, or ""
  const Store& store;
  const std::optional<Session>& session;  // set for functions that need one
};

// The longest request body a function takes unless it names its own.
inline constexpr size_t kFunctionBodyLimit = 1024 * 1024;

struct Function {
  bool needs_session = false;  // x-session-token must name a live session
  std::function<net::HttpResponse(const FunctionCall&)> handler;
  size_t body_limit = kFunctionBodyLimit;  // longer bodies are answered 413 unread
  bool answers_options = false;            // OPTIONS answers 204 before any check
  std::string options_worker = {};         // sent as x-worker with that answer when not empty
  std::vector<std::string> methods = {"POST"};  // other methods are answered 405
  bool json_body = true;  // false: the body is a file, never parsed (the action is a query parameter)
  bool allows(const std::string& method) const;
};

using FunctionRegistry = std::map<std::string, Function>;

// The account functions: auth-login, auth-verify, auth-logout, auth-sessions
// (functions_auth.cpp).
void register_auth_functions(FunctionRegistry& registry);

// auth-oauth and auth-account (functions_account.cpp).
void register_account_functions(FunctionRegistry& registry);
// auth-usb-manage and auth-usb-login (functions_usb.cpp).
void register_usb_functions(FunctionRegistry& registry);

// sync-storage and backup-snapshot (functions_sync.cpp).
void register_sync_functions(FunctionRegistry& registry);

// share-snippets (functions_share.cpp).
void register_share_functions(FunctionRegistry& registry);

// notes-key: the zcrypt key and the rollout gates (functions_notes_key.cpp).
void register_notes_key_functions(FunctionRegistry& registry);

// empowered-ocr: cloud text recognition (functions_ocr.cpp).
void register_ocr_functions(FunctionRegistry& registry);

// prettify: the AI clean-up service's catalog (functions_prettify.cpp).
void register_prettify_functions(FunctionRegistry& registry);

// tether: the phone book of the account's devices (functions_tether.cpp).
void register_tether_functions(FunctionRegistry& registry);

// Every family this build has.
void register_builtin_functions(FunctionRegistry& registry);

}  // namespace quillon::local_backend

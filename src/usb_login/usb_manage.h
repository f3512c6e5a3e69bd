// The account's USB sign-in keys: enrolment of a stick (a key registered at
// the backend function "auth-usb-manage", its credential written onto the
// stick), the account's list of keys, revoking one, and removing a credential
// file from a stick. Every command asks the sign-in gate (in the command
// table). The key's secret never reaches a log line or a reply.
//
// usb_login_list_drives and usb_login_unenroll_local run directly in the
// command handler; the others run as asynchronous tasks (they block on the
// network).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_value.h"
#include "core/result.h"
#include "core/strict_json.h"
#include "net/backend.h"

namespace quillon::usb_login {

inline constexpr const char* kDriveNotFound = "Drive not found \u2014 was the stick removed?";

// A registered key, as the backend sends it.
struct UsbKeyInfo {
  std::string id;
  std::optional<std::string> label;
  std::string created_at;
  std::optional<std::string> last_used_at;
};
// {id, label, created_at, last_used_at}, absent values as null.
nlohmann::ordered_json usb_key_info_json(const UsbKeyInfo& k);

struct ManageResponse {
  bool success = false;
  std::optional<std::string> message;
  std::optional<std::string> error_code;
  std::optional<UsbKeyInfo> key;
  std::optional<std::vector<UsbKeyInfo>> keys;
};
core::JsonResult<ManageResponse> read_manage_response(const core::JsonValue& v);

// {session_token, device_fingerprint, action} of the stored session, or "Not
// logged in" without one; callers add key_hash, label or key_id.
core::Result<nlohmann::ordered_json> usb_manage_request_body(const std::string& action);
// The reply's meaning: a readable body with status 401 is "Session expired -
// please login again", any other readable body the response whatever its
// status; an unreadable one "Failed to parse response: <parse error>" (2xx) or
// "Server error (<code> <reason>)".
core::Result<ManageResponse> usb_manage_reply(const net::BackendReply& reply);
core::Result<ManageResponse> usb_manage_call(const nlohmann::ordered_json& body);
// Action "revoke" for one key.
core::Status usb_key_revoke(const std::string& key_id);

// Commands.
nlohmann::ordered_json usb_login_list_drives();
core::Result<nlohmann::ordered_json> usb_login_enroll(const std::string& drive_letter, const std::string& label);
core::Result<nlohmann::ordered_json> usb_login_list_keys();
core::Status usb_login_revoke(const std::string& key_id);
core::Status usb_login_unenroll_local(const std::string& drive_letter);

}  // namespace quillon::usb_login

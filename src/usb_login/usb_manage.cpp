#include "usb_login/usb_manage.h"

#include "app/logger.h"
#include "auth/auth_session.h"
#include "auth/device_fingerprint.h"
#include "core/env.h"
#include "core/json_record.h"
#include "net/http_client_proxy.h"
#include "usb_login/usb_credential.h"
#include "usb_login/usb_volumes.h"

namespace quillon::usb_login {

namespace {

constexpr const char* kLogTarget = "auth/usb";

using enum core::JsonPresence;
namespace jk = core::json_kinds;

constexpr core::JsonField<UsbKeyInfo> kUsbKeyInfoFields[] = {
    core::json_field<&UsbKeyInfo::id>("id", Required),
    core::json_field<&UsbKeyInfo::label>("label"),
    core::json_field<&UsbKeyInfo::created_at>("created_at", Required),
    core::json_field<&UsbKeyInfo::last_used_at>("last_used_at"),
};
constexpr core::JsonRecordShape<UsbKeyInfo> kUsbKeyInfo{"struct UsbKeyInfo", kUsbKeyInfoFields};

constexpr core::JsonField<ManageResponse> kManageResponseFields[] = {
    core::json_field<&ManageResponse::success>("success", Required),
    core::json_field<&ManageResponse::message>("message"),
    core::json_field<&ManageResponse::error_code>("error_code"),
    core::json_field<&ManageResponse::key, jk::Opt<jk::Record<kUsbKeyInfo>>>("key"),
    core::json_field<&ManageResponse::keys, jk::Opt<jk::List<jk::Record<kUsbKeyInfo>>>>("keys"),
};
constexpr core::JsonRecordShape<ManageResponse> kManageResponse{"struct ManageResponse", kManageResponseFields};

std::string compact(const nlohmann::ordered_json& j) {
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

nlohmann::ordered_json usb_key_info_json(const UsbKeyInfo& k) {
  return core::json_record_ordered_value(kUsbKeyInfo, k);
}

core::JsonResult<ManageResponse> read_manage_response(const core::JsonValue& v) {
  return core::json_read_new(v, core::JsonForm::Text, kManageResponse);
}

core::Result<nlohmann::ordered_json> usb_manage_request_body(const std::string& action) {
  auto token = auth::session_token_current();
  if (!token) return core::err("Not logged in");
  nlohmann::ordered_json body;
  body["session_token"] = *token;
  body["device_fingerprint"] = auth::device_fingerprint();
  body["action"] = action;
  return body;
}

core::Result<ManageResponse> usb_manage_reply(const net::BackendReply& reply) {
  auto v = core::parse_json(reply.body, core::JsonForm::Text);
  std::string parse_error;
  if (v) {
    auto r = read_manage_response(*v);
    if (r) {
      if (reply.status == 401) return core::err("Session expired - please login again");
      return std::move(r).value();
    }
    parse_error = core::json_error_text(r.error(), reply.body);
  } else {
    parse_error = core::json_error_text(v.error(), reply.body);
  }
  if (reply.status >= 200 && reply.status <= 299) return core::err("Failed to parse response: " + parse_error);
  return core::err("Server error (" + net::http_status_text(reply.status) + ")");
}

core::Result<ManageResponse> usb_manage_call(const nlohmann::ordered_json& body) {
  auto client = net::http_client_with_proxy();
  if (!client) return core::err(client.error());
  auto reply = net::backend_post(**client, "auth-usb-manage", compact(body));
  if (!reply) return core::err(reply.error());
  return usb_manage_reply(*reply);
}

core::Status usb_key_revoke(const std::string& key_id) {
  auto body = usb_manage_request_body("revoke");
  if (!body) return core::err(body.error());
  (*body)["key_id"] = key_id;
  auto resp = usb_manage_call(*body);
  if (!resp) return core::err(resp.error());
  if (!resp->success) return core::err(resp->message.value_or("Failed to revoke key"));
  return {};
}

nlohmann::ordered_json usb_login_list_drives() {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& v : usb_volumes_list()) {
    nlohmann::ordered_json d;
    d["letter"] = v.letter;
    d["volumeLabel"] = v.volume_label;
    d["strongBinding"] = !v.serial.empty();
    d["hasCredential"] = core::env().exists(usb_key_file_path(v.root));
    out.push_back(std::move(d));
  }
  return out;
}

core::Result<nlohmann::ordered_json> usb_login_enroll(const std::string& drive_letter, const std::string& label) {
  std::string letter = usb_drive_letter(drive_letter);
  if (letter.empty()) return core::err("Missing drive letter");
  auto volumes = usb_volumes_list();
  const UsbVolume* volume = usb_volume_with_letter(volumes, letter);
  if (!volume) return core::err(kDriveNotFound);

  UsbKeySecret secret = usb_key_secret_make();
  auto body = usb_manage_request_body("enroll");
  if (!body) return core::err(body.error());
  (*body)["key_hash"] = secret.key_hash;
  (*body)["label"] = label;
  auto resp = usb_manage_call(*body);
  if (!resp) return core::err(resp.error());
  if (!resp->success) {
    std::string text = resp->message.value_or("Enrollment failed");
    if (resp->error_code) text += " [" + *resp->error_code + "]";
    return core::err(text);
  }
  if (!resp->key) return core::err("Enrollment returned no key");

  std::string email;
  if (auto state = auth::auth_session_get()) email = state->email;
  if (auto written = usb_credential_write(*volume, CredentialPayload{secret.secret, email, label}); !written) {
    // A key whose credential never reached the stick must not stay registered.
    (void)usb_key_revoke(resp->key->id);
    return core::err("Failed to write to the stick: " + written.error());
  }
  app::session_log_line(app::LogLevel::Info, kLogTarget,
                        "Enrolled USB key on " + volume->root.string() + " (binding=" +
                            std::string(usb_binding_name(*volume)) + ")");
  return usb_key_info_json(*resp->key);
}

core::Result<nlohmann::ordered_json> usb_login_list_keys() {
  auto body = usb_manage_request_body("list");
  if (!body) return core::err(body.error());
  auto resp = usb_manage_call(*body);
  if (!resp) return core::err(resp.error());
  if (!resp->success) return core::err(resp->message.value_or("Failed to list keys"));
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& k : resp->keys.value_or(std::vector<UsbKeyInfo>{})) out.push_back(usb_key_info_json(k));
  return out;
}

core::Status usb_login_revoke(const std::string& key_id) { return usb_key_revoke(key_id); }

core::Status usb_login_unenroll_local(const std::string& drive_letter) {
  std::string letter = usb_drive_letter(drive_letter);
  if (letter.empty()) return core::err("Missing drive letter");
  std::string root = letter + ":\\";
  // The credential is removed from the listed volume with that letter; a
  // path made of the letter would name a folder relative to the working
  // directory here, so nothing is deleted without a listed volume.
  auto volumes = usb_volumes_list();
  if (const UsbVolume* volume = usb_volume_with_letter(volumes, letter)) {
    auto path = usb_key_file_path(volume->root);
    if (core::env().exists(path))
      if (auto st = core::env().remove_file(path); !st) return core::err("Failed to delete credential: " + st.error());
    auto folder = path.parent_path();
    if (auto entries = core::env().list_dir(folder); entries && entries->empty()) (void)core::env().remove_tree(folder);
  }
  app::session_log_line(app::LogLevel::Info, kLogTarget, "Removed credential file from " + root);
  return {};
}

}  // namespace quillon::usb_login

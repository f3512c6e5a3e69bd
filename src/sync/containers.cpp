#include "sync/containers.h"

#include <algorithm>

#include "zcrypt/container/container.h"
#include "zcrypt/key_slot.h"

namespace quillon::sync {

namespace {

constexpr const char* kNotContainerKind = "not a .zc type";

std::optional<zcrypt::ContainerPayloadType> payload_type(SyncFileType kind) {
  if (kind == SyncFileType::Notes) return zcrypt::ContainerPayloadType::Notes;
  if (kind == SyncFileType::UnprotectedPasswords) return zcrypt::ContainerPayloadType::UnprotectedPasswords;
  return std::nullopt;
}

}  // namespace

bool unprotected_passwords_writable(bool seal_rollout_latched) {
  return !seal_rollout_latched || zcrypt::zcrypt_key_present();
}

std::optional<std::string_view> zc_container_file_name(SyncFileType kind) {
  if (kind == SyncFileType::Notes) return "notes.zc";
  if (kind == SyncFileType::UnprotectedPasswords) return "unprotected_passwords.zc";
  return std::nullopt;
}

core::Result<ConditionalUpload> zcrypt_container_upload(const SyncApi& api, SyncFileType kind,
                                                        std::string_view content, bool container_mode,
                                                        std::vector<std::string>& container_list,
                                                        const std::optional<std::string>& expected_sha) {
  if (!container_mode)
    return sync_storage_upload_if(api, sync_file_type_file_name(kind), content, "application/json", expected_sha);
  auto type = payload_type(kind);
  if (!type) return core::err(kNotContainerKind);
  auto sealed = zcrypt::zcrypt_seal_container(crypto::as_bytes(content), *type);
  if (!sealed) return std::move(sealed).take_error();
  const std::string bytes(sealed->begin(), sealed->end());
  auto written =
      sync_storage_upload_if(api, *zc_container_file_name(kind), bytes, "application/octet-stream", expected_sha);
  if (!written || written->stale) return written;
  const std::string name(sync_file_type_name(kind));
  if (std::find(container_list.begin(), container_list.end(), name) == container_list.end()) {
    container_list.push_back(name);
    std::sort(container_list.begin(), container_list.end());
  }
  return written;
}

core::Result<std::string> zc_container_open(SyncFileType kind, std::string_view content) {
  auto type = payload_type(kind);
  if (!type) return core::err(kNotContainerKind);
  auto plain = zcrypt::zcrypt_open_container(crypto::as_bytes(content), *type);
  if (!plain) return std::move(plain).take_error();
  std::string out(plain->begin(), plain->end());
  crypto::wipe(*plain);
  return out;
}

}  // namespace quillon::sync

// The sealed-container form of the two kinds that may travel as ZCRY
// containers in the cloud: Notes (payload type 1, notes.zc) and
// UnprotectedPasswords (payload type 2, unprotected_passwords.zc), uploaded
// as "application/octet-stream"; every other kind travels as its plain JSON
// file ("application/json").
//
// Also unprotected_passwords_writable: while the password container's seal
// rollout is latched, the passwords can only be written when the zcrypt key
// is held (else they would be saved readable); the password commands refuse
// with their "Z-Crypt key unavailable" text then. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "sync/sync_api.h"
#include "sync/sync_file_type.h"

namespace quillon::sync {

// False only while the seal rollout is latched and no zcrypt key is held.
bool unprotected_passwords_writable(bool seal_rollout_latched);

// The cloud file name of a kind in container form; none for other kinds.
std::optional<std::string_view> zc_container_file_name(SyncFileType kind);

// Uploads the content: plain as the kind's file, or sealed as its container
// (then the kind's name joins the sorted container list once the upload
// succeeded). The write is conditional: `expected_sha` names the cloud copy
// of that file it replaces (none: no file), and a refused write is answered
// `stale` with nothing changed. A kind without a container form fails in
// container mode with "not a .zc type" and sends nothing.
core::Result<ConditionalUpload> zcrypt_container_upload(const SyncApi& api, SyncFileType kind,
                                                        std::string_view content, bool container_mode,
                                                        std::vector<std::string>& container_list,
                                                        const std::optional<std::string>& expected_sha);

// Opens a downloaded container of the kind ("not a .zc type" for others).
core::Result<std::string> zc_container_open(SyncFileType kind, std::string_view content);

}  // namespace quillon::sync

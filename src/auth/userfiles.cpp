#include "auth/userfiles.h"

#include "app/data_folder.h"
#include "auth/auth_session.h"
#include "core/env.h"

namespace quillon::auth {

namespace fs = std::filesystem;

namespace {

// An id from the backend becomes a folder name only when it is one plain
// path component.
bool plain_component(const std::string& id) {
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string::npos &&
         id.find('\0') == std::string::npos;
}

core::Result<std::string> signed_in_user() {
  auto id = current_user_id_or_error();
  if (!id) return id;
  if (!plain_component(*id)) return core::err("Failed to create userfiles directory: invalid user id");
  return id;
}

}  // namespace

fs::path userfiles_dir_path(const std::string& user_id) { return app::app_data_dir() / "userfiles" / user_id; }

core::Result<fs::path> userfiles_dir_ensure(const std::string& user_id) {
  if (!plain_component(user_id)) return core::err("Failed to create userfiles directory: invalid user id");
  fs::path dir = userfiles_dir_path(user_id);
  // Private like the data folder: the shared parent as well as the account's own.
  core::Env& e = core::env();
  if (auto s = e.create_dirs(dir, core::kPrivateDirMode); !s)
    return core::err("Failed to create userfiles directory: " + s.error());
  (void)e.set_permissions(dir.parent_path(), core::kPrivateDirMode);
  (void)e.set_permissions(dir, core::kPrivateDirMode);
  return dir;
}

core::Status userfiles_dir_hide() {
  auto id = signed_in_user();
  if (!id) return core::err(id.error());
  if (core::env().exists(userfiles_dir_path(*id))) return core::err(kHiddenUnsupported);
  return {};
}

core::Status userfiles_dir_unhide() {
  auto id = signed_in_user();
  if (!id) return core::err(id.error());
  if (auto dir = userfiles_dir_ensure(*id); !dir) return core::err(dir.error());
  return core::err(kHiddenUnsupported);
}

nlohmann::ordered_json userfiles_get_status() {
  UserFilesStatus st;
  auto id = current_user_id();
  if (id && plain_component(*id)) {
    fs::path dir = userfiles_dir_path(*id);
    st.path = dir.string();
    std::error_code ec;
    st.exists = fs::is_directory(dir, ec);
    if (st.exists) {
      uint64_t folders = 0;
      for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec)) ++folders;
      st.folderCount = ec ? 0 : folders;
      std::error_code ec2;
      uint64_t bytes = 0;
      for (fs::recursive_directory_iterator it(dir, ec2), end; !ec2 && it != end; it.increment(ec2))
        if (it->is_regular_file(ec2)) bytes += it->file_size(ec2);
      st.totalSizeMb = ec2 ? 0 : static_cast<double>(bytes) / 1048576.0;
    }
  }
  nlohmann::ordered_json j;
  j["exists"] = st.exists;
  j["hidden"] = st.hidden;
  j["path"] = st.path;
  j["folderCount"] = st.folderCount;
  j["totalSizeMb"] = st.totalSizeMb;
  return j;
}

core::Result<std::string> userfiles_ensure_dir() {
  auto id = signed_in_user();
  if (!id) return core::err(id.error());
  auto dir = userfiles_dir_ensure(*id);
  if (!dir) return core::err(dir.error());
  return dir->string();
}

core::Status userfiles_hide() { return userfiles_dir_hide(); }
core::Status userfiles_unhide() { return userfiles_dir_unhide(); }

core::Status userfiles_open_in_explorer() {
  auto dir = userfiles_ensure_dir();
  if (!dir) return core::err(dir.error());
  return core::err(kExplorerUnsupported);
}

}  // namespace quillon::auth

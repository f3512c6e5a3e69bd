// The environment over the operating system: POSIX files and folders (every
// call retried on EINTR; renameat2(2) for the rename that never replaces,
// lsetxattr(2) for extended attributes), flock(2) for lock files, posix_spawn(3) and
// forkpty(3) for programs, gethostname(2), the password database for the user
// name, and /etc/machine-id. Its only state is the data root, fixed when it is
// made: read from the process's environment variables, or given (tests).
// Any thread.
#pragma once

#include "core/env.h"

namespace quillon::core {

// The data root the variables name: ZORVA_DATA_ROOT when set and not empty;
// the user's own from XDG_DATA_HOME, else HOME (or the password database's
// home folder) and ".local/share". `var` answers a variable, none when unset.
DataRoot data_root_from_variables(const std::function<std::optional<std::string>(const char*)>& var);

class PosixEnv final : public Env {
 public:
  // The data root of this process's environment variables.
  PosixEnv();
  explicit PosixEnv(DataRoot root) : root_(std::move(root)) {}

  Result<std::unique_ptr<ReadableFile>> open_readable(const Path& path) override;
  Result<std::unique_ptr<WritableFile>> open_writable(const Path& path, OpenMode how, uint32_t mode) override;
  Status rename(const Path& from, const Path& to) override;
  Result<bool> rename_no_replace(const Path& from, const Path& to) override;
  Status remove_file(const Path& path) override;
  Status remove_tree(const Path& path) override;
  Status sync_dir(const Path& dir) override;
  Result<bool> create_dir(const Path& dir, uint32_t mode) override;
  Status create_dirs(const Path& dir, uint32_t mode) override;
  Result<std::vector<DirEntry>> list_dir(const Path& dir) override;
  Result<FileInfo> stat(const Path& path) override;
  Status set_permissions(const Path& path, uint32_t mode) override;
  Status set_modified_time(const Path& path, WallTime when) override;
  Status set_xattr(const Path& path, const std::string& name, std::string_view value) override;
  Result<std::unique_ptr<FileLock>> try_lock_file(const Path& path) override;
  std::optional<std::string> host_name() override;
  std::optional<std::string> user_name() override;
  std::optional<std::string> machine_id_text() override;
  std::optional<std::string> variable(std::string_view name) override;
  void unset_variable(std::string_view name) override;
  Result<std::unique_ptr<Process>> start_process(const ProcessSpec& spec) override;
  DataRoot data_root() override { return root_; }

 private:
  const DataRoot root_;
};

}  // namespace quillon::core

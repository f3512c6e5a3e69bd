// An environment that hands every call to another one (by default the one in
// use when it is made, so a test's data root stays in place); test
// environments override only what they change.
#pragma once

#include <memory>

#include "core/env.h"

namespace quillon::testing {

class ForwardingEnv : public core::Env {
 public:
  explicit ForwardingEnv(std::shared_ptr<core::Env> base = core::env_shared()) : base_(std::move(base)) {}

  core::Result<std::unique_ptr<core::ReadableFile>> open_readable(const core::Path& p) override {
    return base_->open_readable(p);
  }
  core::Result<std::unique_ptr<core::WritableFile>> open_writable(const core::Path& p, core::OpenMode how,
                                                                  uint32_t mode) override {
    return base_->open_writable(p, how, mode);
  }
  core::Status rename(const core::Path& from, const core::Path& to) override { return base_->rename(from, to); }
  core::Result<bool> rename_no_replace(const core::Path& from, const core::Path& to) override {
    return base_->rename_no_replace(from, to);
  }
  core::Status remove_file(const core::Path& p) override { return base_->remove_file(p); }
  core::Status remove_tree(const core::Path& p) override { return base_->remove_tree(p); }
  core::Status sync_dir(const core::Path& d) override { return base_->sync_dir(d); }
  core::Result<bool> create_dir(const core::Path& d, uint32_t mode) override { return base_->create_dir(d, mode); }
  core::Status create_dirs(const core::Path& d, uint32_t mode) override { return base_->create_dirs(d, mode); }
  core::Result<std::vector<core::DirEntry>> list_dir(const core::Path& d) override { return base_->list_dir(d); }
  core::Result<core::FileInfo> stat(const core::Path& p) override { return base_->stat(p); }
  core::Status set_permissions(const core::Path& p, uint32_t mode) override { return base_->set_permissions(p, mode); }
  core::Status set_modified_time(const core::Path& p, core::WallTime when) override {
    return base_->set_modified_time(p, when);
  }
  core::Status set_xattr(const core::Path& p, const std::string& name, std::string_view value) override {
    return base_->set_xattr(p, name, value);
  }
  core::Result<std::unique_ptr<core::FileLock>> try_lock_file(const core::Path& p) override {
    return base_->try_lock_file(p);
  }
  core::Result<std::unique_ptr<core::Process>> start_process(const core::ProcessSpec& spec) override {
    return base_->start_process(spec);
  }
  core::DataRoot data_root() override { return base_->data_root(); }
  std::optional<std::string> host_name() override { return base_->host_name(); }
  std::optional<std::string> user_name() override { return base_->user_name(); }
  std::optional<std::string> machine_id_text() override { return base_->machine_id_text(); }
  std::optional<std::string> variable(std::string_view name) override { return base_->variable(name); }
  void unset_variable(std::string_view name) override { base_->unset_variable(name); }

 protected:
  core::Env& base() { return *base_; }

 private:
  std::shared_ptr<core::Env> base_;
};

// The real file system on a machine whose identity the test chooses.
class MachineEnv final : public ForwardingEnv {
 public:
  struct Identity {
    std::optional<std::string> host_name;
    std::optional<std::string> user_name;
    std::optional<std::string> machine_id_text;
  };
  explicit MachineEnv(Identity id) : id_(std::move(id)) {}
  std::optional<std::string> host_name() override { return id_.host_name; }
  std::optional<std::string> user_name() override { return id_.user_name; }
  std::optional<std::string> machine_id_text() override { return id_.machine_id_text; }

 private:
  Identity id_;
};

}  // namespace quillon::testing

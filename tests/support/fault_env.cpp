#include "support/fault_env.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quillon::testing {

const char* fault_op_name(FaultOp op) {
  switch (op) {
    case FaultOp::Write: return "write";
    case FaultOp::Sync: return "fsync";
    case FaultOp::Rename: return "rename";
    case FaultOp::SyncDir: return "folder fsync";
  }
  return "?";
}

class FaultEnv::File final : public core::WritableFile {
 public:
  File(FaultEnv* env, core::Path path, std::unique_ptr<core::WritableFile> base)
      : env_(env), path_(std::move(path)), base_(std::move(base)) {}
  core::Status append(std::string_view data) override {
    if (auto e = env_->before(FaultOp::Write, path_)) return *e;
    auto s = base_->append(data);
    if (s) env_->after(FaultOp::Write, path_);
    return s;
  }
  core::Status sync() override {
    if (auto e = env_->before(FaultOp::Sync, path_)) return *e;
    auto s = base_->sync();
    if (!s) return s;
    {
      std::lock_guard g(env_->mu_);
      if (auto c = env_->content(path_)) env_->synced_[path_] = *c;
    }
    env_->after(FaultOp::Sync, path_);
    return s;
  }
  core::Status close() override { return base_->close(); }

 private:
  FaultEnv* env_;
  core::Path path_;
  std::unique_ptr<core::WritableFile> base_;
};

FaultEnv::FaultEnv() = default;

void FaultEnv::arm() {
  std::lock_guard g(mu_);
  counts_.clear();
  fail_at_.reset();
  file_fault_.reset();
  power_after_.reset();
  power_lost_ = false;
  fault_path_.reset();
  synced_.clear();
  written_.clear();
  dir_changes_.clear();
}

void FaultEnv::fail_nth(FaultOp op, int n, int error_code) {
  std::lock_guard g(mu_);
  fail_at_ = {op, n};
  fail_code_ = error_code;
}

void FaultEnv::fail_nth_of(const std::string& file_name, FaultOp op, int n, int error_code) {
  std::lock_guard g(mu_);
  file_fault_ = FileFault{file_name, op, n, error_code, 0};
}

void FaultEnv::lose_power_after(FaultOp op, int n) {
  std::lock_guard g(mu_);
  power_after_ = {op, n};
}

void FaultEnv::power_on() {
  std::lock_guard g(mu_);
  power_lost_ = false;
  power_after_.reset();
}

int FaultEnv::count(FaultOp op) const {
  std::lock_guard g(mu_);
  auto it = counts_.find(op);
  return it == counts_.end() ? 0 : it->second;
}

bool FaultEnv::power_lost() const {
  std::lock_guard g(mu_);
  return power_lost_;
}

std::optional<core::Path> FaultEnv::fault_path() const {
  std::lock_guard g(mu_);
  return fault_path_;
}

std::optional<core::Status> FaultEnv::before(FaultOp op, const core::Path& p) {
  std::lock_guard g(mu_);
  if (power_lost_) return core::Status(core::err(std::strerror(EIO)));
  int n = ++counts_[op];
  if (fail_at_ && fail_at_->first == op && fail_at_->second == n) {
    fault_path_ = p;
    return core::Status(core::err(std::strerror(fail_code_)));
  }
  if (file_fault_ && file_fault_->op == op) {
    const std::string name = p.filename().string();
    if (name == file_fault_->name || name.starts_with(file_fault_->name + ".tmp-")) {
      if (++file_fault_->seen == file_fault_->n) {
        fault_path_ = p;
        return core::Status(core::err(std::strerror(file_fault_->code)));
      }
    }
  }
  return std::nullopt;
}

void FaultEnv::after(FaultOp op, const core::Path& p) {
  std::lock_guard g(mu_);
  if (!power_after_ || power_after_->first != op || power_after_->second != counts_[op]) return;
  fault_path_ = p;
  power_lost_ = true;
  drop_what_is_not_durable();
}

std::optional<std::string> FaultEnv::content(const core::Path& p) {
  auto text = base().read_file_if_exists(p);
  if (!text || !*text) return std::nullopt;
  return **text;
}

void FaultEnv::drop_what_is_not_durable() {
  // File data back to what the last fsync made durable.
  for (const auto& p : written_) {
    if (!base().exists(p)) continue;
    auto it = synced_.find(p);
    std::string durable = it == synced_.end() ? std::string() : it->second;
    if (auto f = base().open_writable(p, core::OpenMode::Truncate, 0600)) {
      (void)(*f)->append(durable);
      (void)(*f)->close();
    }
  }
  // Folder entries back, newest change first.
  for (auto it = dir_changes_.rbegin(); it != dir_changes_.rend(); ++it) {
    const DirChange& c = *it;
    if (c.removed) {
      if (auto f = base().open_writable(c.dir / c.created.filename(), core::OpenMode::Truncate, 0600)) {
        (void)(*f)->append(*c.removed);
        (void)(*f)->close();
      }
      continue;
    }
    if (!c.moved_from.empty()) (void)base().rename(c.created, c.moved_from);
    if (c.replaced) {
      if (auto f = base().open_writable(c.created, core::OpenMode::Truncate, 0600)) {
        (void)(*f)->append(*c.replaced);
        (void)(*f)->close();
      }
    } else if (c.moved_from.empty()) {
      (void)base().remove_file(c.created);
    }
  }
  dir_changes_.clear();
  written_.clear();
}

core::Result<std::unique_ptr<core::WritableFile>> FaultEnv::open_writable(const core::Path& p, core::OpenMode how,
                                                                          uint32_t mode) {
  {
    std::lock_guard g(mu_);
    if (power_lost_) return core::err(std::strerror(EIO));
  }
  bool existed = base().exists(p);
  std::optional<std::string> before_text = existed ? content(p) : std::nullopt;
  auto f = ForwardingEnv::open_writable(p, how, mode);
  if (!f) return f;
  std::lock_guard g(mu_);
  if (std::find(written_.begin(), written_.end(), p) == written_.end()) {
    written_.push_back(p);
    // What was durable before this session of writes.
    if (existed && !synced_.count(p)) synced_[p] = before_text.value_or("");
  }
  if (!existed) dir_changes_.push_back({p.parent_path(), p, std::nullopt, {}, std::nullopt});
  return std::unique_ptr<core::WritableFile>(new File(this, p, std::move(*f)));
}

core::Status FaultEnv::rename(const core::Path& from, const core::Path& to) {
  if (auto e = before(FaultOp::Rename, from)) return *e;
  std::optional<std::string> replaced = content(to);
  auto s = ForwardingEnv::rename(from, to);
  if (!s) return s;
  {
    std::lock_guard g(mu_);
    dir_changes_.push_back({to.parent_path(), to, replaced, from, std::nullopt});
    // The data moves with the name.
    if (auto it = synced_.find(from); it != synced_.end()) {
      synced_[to] = it->second;
      synced_.erase(it);
    } else if (replaced) {
      synced_.erase(to);
    }
    std::replace(written_.begin(), written_.end(), from, to);
  }
  after(FaultOp::Rename, to);
  return s;
}

core::Status FaultEnv::remove_file(const core::Path& p) {
  {
    std::lock_guard g(mu_);
    if (power_lost_) return core::err(std::strerror(EIO));
  }
  std::optional<std::string> old = content(p);
  auto s = ForwardingEnv::remove_file(p);
  if (s && old) {
    std::lock_guard g(mu_);
    dir_changes_.push_back({p.parent_path(), p, std::nullopt, {}, old});
    std::erase(written_, p);
  }
  return s;
}

core::Status FaultEnv::remove_tree(const core::Path& p) {
  {
    std::lock_guard g(mu_);
    if (power_lost_) return core::err(std::strerror(EIO));
  }
  return ForwardingEnv::remove_tree(p);
}

core::Status FaultEnv::sync_dir(const core::Path& d) {
  if (auto e = before(FaultOp::SyncDir, d)) return *e;
  auto s = ForwardingEnv::sync_dir(d);
  if (!s) return s;
  {
    std::lock_guard g(mu_);
    core::Path dir = d.lexically_normal();
    std::erase_if(dir_changes_, [&](const DirChange& c) { return c.dir.lexically_normal() == dir; });
  }
  after(FaultOp::SyncDir, d);
  return s;
}

core::Result<bool> FaultEnv::create_dir(const core::Path& d, uint32_t mode) {
  {
    std::lock_guard g(mu_);
    if (power_lost_) return core::err(std::strerror(EIO));
  }
  return ForwardingEnv::create_dir(d, mode);
}

core::Status FaultEnv::set_permissions(const core::Path& p, uint32_t mode) {
  {
    std::lock_guard g(mu_);
    if (power_lost_) return core::err(std::strerror(EIO));
  }
  return ForwardingEnv::set_permissions(p, mode);
}

}  // namespace quillon::testing

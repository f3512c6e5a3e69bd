// A fault-injecting environment over the real file system, for tests of what
// a store leaves on disk when a save goes wrong. It counts four kinds of
// operations (a write to a file, a file's fsync, a rename, a folder's fsync)
// and can
//   - fail the Nth operation of a kind with a chosen error (ENOSPC, EIO,
//     EACCES), the operation then having no effect;
//   - "lose power" right after the Nth operation of a kind: everything not
//     yet durable is dropped (file data written since the file's last fsync;
//     files created, renamed or removed since their folder's last fsync),
//     and every later write, sync, rename or removal fails with EIO until
//     power_on().
// Counting starts at arm() (or construction). Any thread; one lock.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/forwarding_env.h"

namespace quillon::testing {

enum class FaultOp { Write, Sync, Rename, SyncDir };
inline constexpr FaultOp kFaultOps[] = {FaultOp::Write, FaultOp::Sync, FaultOp::Rename, FaultOp::SyncDir};
const char* fault_op_name(FaultOp op);

class FaultEnv final : public ForwardingEnv {
 public:
  FaultEnv();

  // Clears the faults, the counters and what is tracked as not durable.
  void arm();
  void fail_nth(FaultOp op, int n, int error_code);
  // Fails the Nth operation of a kind on one file only: the file named
  // `file_name` or a temporary "<file_name>.tmp-*" beside it (an atomic
  // write's data, fsync and rename). Counted apart from the other faults.
  void fail_nth_of(const std::string& file_name, FaultOp op, int n, int error_code);
  void lose_power_after(FaultOp op, int n);
  void power_on();

  int count(FaultOp op) const;
  bool power_lost() const;
  // The path of the operation that failed or after which power went.
  std::optional<core::Path> fault_path() const;

  core::Result<std::unique_ptr<core::WritableFile>> open_writable(const core::Path& p, core::OpenMode how,
                                                                  uint32_t mode) override;
  core::Status rename(const core::Path& from, const core::Path& to) override;
  core::Status remove_file(const core::Path& p) override;
  core::Status remove_tree(const core::Path& p) override;
  core::Status sync_dir(const core::Path& d) override;
  core::Result<bool> create_dir(const core::Path& d, uint32_t mode) override;
  core::Status set_permissions(const core::Path& p, uint32_t mode) override;

 private:
  class File;
  friend class File;

  // A change to a folder's entries not yet made durable, undone at power loss.
  struct DirChange {
    core::Path dir;
    core::Path created;                       // a new entry (file or rename target)
    std::optional<std::string> replaced;      // the content it replaced, if any
    core::Path moved_from;                    // a rename's source
    std::optional<std::string> removed;       // a removed file's content
  };

  // Before an operation: an error when it is to fail (or power is out).
  std::optional<core::Status> before(FaultOp op, const core::Path& p);
  // After an operation that succeeded: power goes when it was the chosen one.
  void after(FaultOp op, const core::Path& p);
  void drop_what_is_not_durable();
  std::optional<std::string> content(const core::Path& p);

  mutable std::mutex mu_;
  std::map<FaultOp, int> counts_;
  std::optional<std::pair<FaultOp, int>> fail_at_;
  int fail_code_ = 0;
  struct FileFault {
    std::string name;
    FaultOp op;
    int n = 0;
    int code = 0;
    int seen = 0;
  };
  std::optional<FileFault> file_fault_;
  std::optional<std::pair<FaultOp, int>> power_after_;
  bool power_lost_ = false;
  std::optional<core::Path> fault_path_;
  // Last synced content of files written since arm(), by path.
  std::map<core::Path, std::string> synced_;
  std::vector<core::Path> written_;
  std::vector<DirChange> dir_changes_;
};

}  // namespace quillon::testing

// Outside programs the compile runs: a program run to its end with its output
// collected (Pandoc), and a long-running child that is always ended (the
// browser). Argument vectors only, never a shell; standard input is empty.
// Any thread; the calls block their caller.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace quillon::notes::compile {

struct ChildOutcome {
  std::optional<int> exit_code;  // none when a signal ended it
  std::string out, err;
};

// Runs argv[0] (a path, or a name looked up on PATH) in `cwd` (empty: the
// process's own) and waits for it. The error is the system's reason when it
// cannot be started.
core::Result<ChildOutcome> child_run(const std::vector<std::string>& argv, const std::filesystem::path& cwd = {});

// A child in a process group of its own, its output discarded. end() (and the
// destructor) asks the group to stop, waits up to `grace`, then kills it and
// waits: no process of the group outlives the object.
class Child {
 public:
  Child() = default;
  explicit Child(pid_t pid) : pid_(pid) {}
  Child(Child&& o) noexcept : pid_(o.pid_) { o.pid_ = -1; }
  Child& operator=(Child&& o) noexcept;
  ~Child() { end(); }

  pid_t pid() const { return pid_; }
  // Whether the child has ended (reaps it when it has).
  bool exited();
  void end(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));

 private:
  pid_t pid_ = -1;
};

core::Result<Child> child_start(const std::vector<std::string>& argv);

// The first of `names` found as an executable file in the folders of
// `search_path` (a PATH value), or none.
std::optional<std::filesystem::path> find_on_path(const std::vector<std::string>& names, std::string_view search_path);

}  // namespace quillon::notes::compile

// The environment: every access the program makes to files and folders, to
// the data root, to other programs and to the machine's identity goes through
// one Env, so that tests can put another one in its place (a fault-injecting
// one, a fake machine, a data root of the test's own) without touching the
// code under test. The real program runs on the POSIX environment
// (posix_env.h); `env()` answers the one in use.
//
// An Env has a few primitives (open a file for reading or writing, rename,
// remove, sync a folder, list, stat, lock, start a program, the data root, the
// machine's identity) and, built on them once for every environment, the
// whole-file operations the stores use (read a file, write it atomically,
// append to it, set an unreadable one aside) and run_process.
//
// Errors are the system's own description of the failure ("No such file or
// directory", "No space left on device"), prefixed where noted. Every member
// may be called from any thread; a file handle belongs to one thread at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/result.h"

namespace quillon::core {

using Path = std::filesystem::path;

// Permissions of the files and folders of the data folder.
inline constexpr uint32_t kPrivateFileMode = 0600;
inline constexpr uint32_t kPrivateDirMode = 0700;

struct FileInfo {
  bool exists = false;
  bool is_dir = false;
  bool is_regular = false;  // a regular file (after a final symbolic link)
  bool is_symlink = false;  // the path itself is a symbolic link
  uint32_t mode = 0;        // permission bits
  uint64_t size = 0;
  WallTime modified{};
};

struct DirEntry {
  std::string name;
  bool is_dir = false;
};

// A file open for reading, front to back.
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  // Reads up to `n` bytes into `buf`; 0 at the end of the file.
  virtual Result<size_t> read(char* buf, size_t n) = 0;
};

// A file open for writing. Data reaches stable storage only through sync().
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  virtual Status append(std::string_view data) = 0;
  virtual Status sync() = 0;
  virtual Status close() = 0;
};

// A held lock on a lock file; released when destroyed.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

// Where the data folder lies: the root named for this run (ZORVA_DATA_ROOT)
// or else the user's own ($XDG_DATA_HOME, else ~/.local/share). Chosen once,
// when the environment is made; the data folder is "quillex" inside it.
struct DataRoot {
  std::optional<Path> named;         // chosen for this run; none when not set or empty
  std::optional<Path> user_default;  // none when the user has no home folder
  std::optional<Path> dir() const { return named ? named : user_default; }
};

// A program to start. argv[0] is looked up on the search path unless it holds
// a "/"; the arguments reach it as they are, never through a shell.
struct ProcessSpec {
  // Where a standard output stream goes: this process's own, /dev/null, or
  // collected into the result.
  enum class Stream { Inherit, Discard, Capture };

  std::vector<std::string> argv{};
  // Set in the program's environment, over this process's own variables.
  std::vector<std::pair<std::string, std::string>> env{};
  bool stdin_empty = false;  // standard input reads /dev/null
  Stream out = Stream::Inherit;
  Stream err = Stream::Inherit;
  // On a new pseudo-terminal instead (its output, both streams, is collected
  // into `out` and handed to `on_output` as it comes; `out`/`err` are unused).
  bool terminal = false;
  std::function<void(std::string_view)> on_output{};
  // In a session of its own, with no controlling terminal (nothing can prompt).
  bool new_session = false;
  // The folder the program starts in; empty: this process's own.
  Path cwd{};
  // In a process group of its own that it leads, so that terminate() also
  // ends what the program started (a browser's helper processes).
  bool own_group = false;
};

struct ProcessResult {
  std::optional<int> exit_code;  // none when a signal ended the program
  std::string out;               // captured standard output (or the terminal's)
  std::string err;               // captured standard error
};

// A started program. wait() collects what was asked and reaps it; a handle
// dropped without wait() or terminate() leaves the program running on its own.
class Process {
 public:
  virtual ~Process() = default;
  virtual Result<ProcessResult> wait() = 0;
  // Whether the program has ended, without waiting for it.
  virtual bool ended() = 0;
  // Ends the program: asks it to stop (SIGTERM; its whole group when it has
  // its own), gives it `grace`, then kills it (SIGKILL) and reaps it. With
  // its own group, whatever is left in the group is killed too. Nothing is
  // collected; wait() afterwards is an error.
  virtual void terminate(std::chrono::milliseconds grace) = 0;
};

enum class OpenMode {
  CreateNew,  // fails when the file exists
  Truncate,   // created or emptied
  Append,     // created or appended to
};

class Env {
 public:
  virtual ~Env() = default;

  // --- Primitives ------------------------------------------------------------

  // A null handle when the file does not exist.
  virtual Result<std::unique_ptr<ReadableFile>> open_readable(const Path& path) = 0;
  // A file created with `mode` (an existing one keeps its own).
  virtual Result<std::unique_ptr<WritableFile>> open_writable(const Path& path, OpenMode how, uint32_t mode) = 0;
  // Replaces `to` when it exists (a file, or an empty folder by a folder).
  virtual Status rename(const Path& from, const Path& to) = 0;
  // Renames unless something is at `to`: true when renamed, false (nothing
  // changed) when `to` exists. The check and the rename are one step.
  virtual Result<bool> rename_no_replace(const Path& from, const Path& to) = 0;
  // A missing file counts as removed; a folder is refused.
  virtual Status remove_file(const Path& path) = 0;
  // A file, or a folder with everything in it; a missing path counts as removed.
  virtual Status remove_tree(const Path& path) = 0;
  // Makes the folder's entries (created, renamed, removed files) durable.
  virtual Status sync_dir(const Path& dir) = 0;
  // Creates one folder; true when created, false when a folder was there.
  virtual Result<bool> create_dir(const Path& dir, uint32_t mode) = 0;
  // Creates the folder and any missing parents, each with `mode`.
  virtual Status create_dirs(const Path& dir, uint32_t mode) = 0;
  // The folder's entries, without "." and "..", in no particular order.
  virtual Result<std::vector<DirEntry>> list_dir(const Path& dir) = 0;
  // What is at `path` (following a final symbolic link, except is_symlink);
  // exists is false when nothing is there.
  virtual Result<FileInfo> stat(const Path& path) = 0;
  virtual Status set_permissions(const Path& path, uint32_t mode) = 0;
  // Sets the file's modification time (its access time stays).
  virtual Status set_modified_time(const Path& path, WallTime when) = 0;
  // Sets an extended attribute of a file (without following a final link);
  // a file system or a name that refuses it gives the system's error.
  virtual Status set_xattr(const Path& path, const std::string& name, std::string_view value) = 0;
  // Takes the exclusive lock of a lock file (created 0600 when missing); a
  // null handle when another holder has it.
  virtual Result<std::unique_ptr<FileLock>> try_lock_file(const Path& path) = 0;

  // --- Programs and the data root ---------------------------------------------

  // Starts the program; the error is the system's reason when it cannot be
  // started (a missing program: "No such file or directory").
  virtual Result<std::unique_ptr<Process>> start_process(const ProcessSpec& spec) = 0;
  virtual DataRoot data_root() = 0;

  // --- The machine -----------------------------------------------------------

  virtual std::optional<std::string> host_name() = 0;
  // The name of the account the process runs as.
  virtual std::optional<std::string> user_name() = 0;
  // The machine's stable identifier file's text (/etc/machine-id), as it is.
  virtual std::optional<std::string> machine_id_text() = 0;
  // A variable of this process's environment; none when it is not set.
  virtual std::optional<std::string> variable(std::string_view name) = 0;
  // Takes a variable out of this process's environment, so that programs
  // started afterwards do not inherit it.
  virtual void unset_variable(std::string_view name) = 0;

  // --- Built on the primitives -------------------------------------------------

  // The variable's value when it is set and not empty.
  std::optional<std::string> variable_text(std::string_view name);
  // The user's home folder as $HOME names it; none when unset or empty.
  std::optional<Path> home_dir();

  // The whole file; an error for a missing file too.
  Result<std::string> read_file(const Path& path);
  // The whole file, none when it does not exist.
  Result<std::optional<std::string>> read_file_if_exists(const Path& path);
  // Whole-file replacement that a crash never leaves half-written: the bytes
  // go to "<name>.tmp-<random>" beside the target (created with `mode`), are
  // synced, renamed over the target, and the folder is synced. Leftover
  // temporary files of the target at least five minutes old are removed
  // after a success. Errors: "<step>: <reason>" (open, write, fsync, rename,
  // fsync folder). Writes of different files may run concurrently; the
  // caller serialises the writes of one file.
  Status write_file_atomic(const Path& path, std::string_view contents, uint32_t mode = kPrivateFileMode);
  // Copies a file in chunks; the copy (created with `mode`) replaces `to`.
  Status copy_file(const Path& from, const Path& to, uint32_t mode = kPrivateFileMode);
  // Appends to the file (created with `mode`), unsynced.
  Status append_to_file(const Path& path, std::string_view data, uint32_t mode = kPrivateFileMode);
  // Renames a file that cannot be read to "<name>.invalid-<UTC time>" beside
  // itself (with "-<n>" added when that name is taken) and answers the new path.
  Result<Path> set_aside(const Path& path);
  bool exists(const Path& path);
  bool is_dir(const Path& path);
  // Starts the program and waits for it to end.
  Result<ProcessResult> run_process(const ProcessSpec& spec);
};

// The environment in use: the POSIX one (made at its first use, which is at
// start) unless a test installed another.
Env& env();
// The same, shared (an environment that forwards to the one in use holds it).
std::shared_ptr<Env> env_shared();
// Replaces the process-wide environment (tests); nullptr restores the POSIX
// one made at start. A replaced environment is kept alive, since threads may
// still use it.
void set_env(std::shared_ptr<Env> e);

// Installs an environment for the life of a scope and then puts back the one
// that was in use before (tests).
class ScopedEnv {
 public:
  explicit ScopedEnv(std::shared_ptr<Env> e) : previous_(env_shared()) { set_env(std::move(e)); }
  ~ScopedEnv() { set_env(std::move(previous_)); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::shared_ptr<Env> previous_;
};

}  // namespace quillon::core

// The environment: every access the program makes to files and folders and to
// the machine's identity goes through one Env, so that tests can put another
// one in its place (a fault-injecting one, a fake machine) without touching
// the code under test. The real program runs on the POSIX environment
// (posix_env.h); `env()` answers the one in use.
//
// An Env has a few primitives (open a file for reading or writing, rename,
// remove, sync a folder, list, stat, lock, the machine's identity) and, built
// on them once for every environment, the whole-file operations the stores
// use: read a file, write it atomically, append to it, set an unreadable one
// aside.
//
// Errors are the system's own description of the failure ("No such file or
// directory", "No space left on device"), prefixed where noted. Every member
// may be called from any thread; a file handle belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <filesystem>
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
  // Takes the exclusive lock of a lock file (created 0600 when missing); a
  // null handle when another holder has it.
  virtual Result<std::unique_ptr<FileLock>> try_lock_file(const Path& path) = 0;

  // --- The machine -----------------------------------------------------------

  virtual std::optional<std::string> host_name() = 0;
  // The name of the account the process runs as.
  virtual std::optional<std::string> user_name() = 0;
  // The machine's stable identifier file's text (/etc/machine-id), as it is.
  virtual std::optional<std::string> machine_id_text() = 0;

  // --- Built on the primitives -------------------------------------------------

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
};

// The environment in use: the POSIX one unless a test installed another.
Env& env();
// Replaces the process-wide environment (tests); nullptr restores the POSIX
// one. A replaced environment is kept alive, since threads may still use it.
void set_env(std::shared_ptr<Env> e);

// Installs an environment for the life of a scope (tests).
class ScopedEnv {
 public:
  explicit ScopedEnv(std::shared_ptr<Env> e) { set_env(std::move(e)); }
  ~ScopedEnv() { set_env(nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
};

}  // namespace quillon::core

// The accounts' cloud files (sync-storage and its snapshots), one tree per
// account. Paths are "/"-separated, relative to the account's root, and
// checked by the caller (plain segments only). Two implementations: folders
// under the data folder (cloud_files_fs.cpp) and rows of PostgreSQL
// (pg_store.cpp). Any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/result.h"

namespace quillon::local_backend {

struct CloudEntry {
  std::string name;
  uint64_t size = 0;
  std::optional<core::WallTime> modified = {};
};

struct StoredFile {
  std::string bytes;
  std::string sha256;  // lower-case hex
};

// What a write replaces: whatever is there, no file, or the copy with this
// SHA-256.
struct Expect {
  enum class Kind { Any, None, Sha };
  Kind kind = Kind::Any;
  std::string sha256 = {};
  static Expect any() { return {}; }
  static Expect none() { return {Kind::None}; }
  static Expect sha(std::string s) { return {Kind::Sha, std::move(s)}; }
};

enum class WriteOutcome { Written, Stale };

class CloudTree {
 public:
  virtual ~CloudTree() = default;
  // The file, none when absent (or not a file).
  virtual core::Result<std::optional<StoredFile>> read(const std::string& path) = 0;
  // Replaces the file when it is what `expect` names, in one step: Stale and
  // nothing changes otherwise.
  virtual core::Result<WriteOutcome> write(const std::string& path, const std::string& bytes,
                                           const Expect& expect) = 0;
  // False when there was no such file.
  virtual core::Result<bool> remove(const std::string& path) = 0;
  // The files directly in a folder ("" is the root), by name; names starting
  // with "." are markers and left out.
  virtual core::Result<std::vector<CloudEntry>> files(const std::string& folder) = 0;
  // The folders directly in a folder, by name (modified: the folder's time).
  virtual core::Result<std::vector<CloudEntry>> folders(const std::string& folder) = 0;
  virtual core::Status make_folder(const std::string& folder) = 0;
  virtual core::Status copy(const std::string& from, const std::string& to) = 0;
  virtual core::Status remove_tree(const std::string& folder) = 0;
};

class CloudFiles {
 public:
  virtual ~CloudFiles() = default;
  virtual std::unique_ptr<CloudTree> tree(const std::string& user) const = 0;
  // Runs fn on the account's tree as one step: no other step of the account
  // runs in between, and (in the database) its changes land together, only
  // when fn answers true.
  virtual core::Status atomically(const std::string& user, const std::function<bool(CloudTree&)>& fn) const = 0;
};

}  // namespace quillon::local_backend

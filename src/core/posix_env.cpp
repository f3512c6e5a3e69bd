#include "core/posix_env.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>

namespace quillon::core {

namespace {

constexpr const char* kMachineIdPath = "/etc/machine-id";
constexpr size_t kPasswdBuffer = 16384;

Error os_error(int code) { return err(std::strerror(code)); }
Error os_error() { return os_error(errno); }

int open_retrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do fd = ::open(path, flags | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

bool sync_fd(int fd) {
  while (::fsync(fd) != 0)
    if (errno != EINTR) return false;
  return true;
}

class PosixReadable final : public ReadableFile {
 public:
  explicit PosixReadable(int fd) : fd_(fd) {}
  ~PosixReadable() override { ::close(fd_); }
  Result<size_t> read(char* buf, size_t n) override {
    for (;;) {
      ssize_t got = ::read(fd_, buf, n);
      if (got >= 0) return static_cast<size_t>(got);
      if (errno != EINTR) return os_error();
    }
  }

 private:
  int fd_;
};

class PosixWritable final : public WritableFile {
 public:
  explicit PosixWritable(int fd) : fd_(fd) {}
  ~PosixWritable() override {
    if (fd_ >= 0) ::close(fd_);
  }
  Status append(std::string_view data) override {
    size_t off = 0;
    while (off < data.size()) {
      ssize_t n = ::write(fd_, data.data() + off, data.size() - off);
      if (n < 0) {
        if (errno == EINTR) continue;
        return os_error();
      }
      off += static_cast<size_t>(n);
    }
    return {};
  }
  Status sync() override {
    if (!sync_fd(fd_)) return os_error();
    return {};
  }
  Status close() override {
    if (fd_ < 0) return {};
    int r = ::close(fd_);
    fd_ = -1;
    if (r != 0 && errno != EINTR) return os_error();
    return {};
  }

 private:
  int fd_;
};

class PosixLock final : public FileLock {
 public:
  explicit PosixLock(int fd) : fd_(fd) {}
  ~PosixLock() override { ::close(fd_); }

 private:
  int fd_;
};

}  // namespace

Result<std::unique_ptr<ReadableFile>> PosixEnv::open_readable(const Path& path) {
  int fd = open_retrying(path.c_str(), O_RDONLY);
  if (fd < 0) {
    if (errno == ENOENT) return std::unique_ptr<ReadableFile>();
    return os_error();
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return os_error(EISDIR);
  }
  return std::unique_ptr<ReadableFile>(new PosixReadable(fd));
}

Result<std::unique_ptr<WritableFile>> PosixEnv::open_writable(const Path& path, OpenMode how, uint32_t mode) {
  int flags = O_WRONLY | O_CREAT;
  switch (how) {
    case OpenMode::CreateNew: flags |= O_EXCL; break;
    case OpenMode::Truncate: flags |= O_TRUNC; break;
    case OpenMode::Append: flags |= O_APPEND; break;
  }
  int fd = open_retrying(path.c_str(), flags, static_cast<mode_t>(mode));
  if (fd < 0) return os_error();
  return std::unique_ptr<WritableFile>(new PosixWritable(fd));
}

Status PosixEnv::rename(const Path& from, const Path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return os_error();
  return {};
}

Result<bool> PosixEnv::rename_no_replace(const Path& from, const Path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  return os_error();
}

Status PosixEnv::remove_file(const Path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return os_error();
  return {};
}

Status PosixEnv::remove_tree(const Path& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  if (ec) return err(ec.message());
  return {};
}

Status PosixEnv::sync_dir(const Path& dir) {
  int fd = open_retrying(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return os_error();
  bool ok = sync_fd(fd);
  int code = errno;
  ::close(fd);
  // Some file systems cannot sync a folder; their entries are as durable as
  // they get.
  if (!ok && code != EINVAL && code != ENOTSUP) return os_error(code);
  return {};
}

Result<bool> PosixEnv::create_dir(const Path& dir, uint32_t mode) {
  if (::mkdir(dir.c_str(), static_cast<mode_t>(mode)) == 0) return true;
  int code = errno;
  if (code == EEXIST) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return false;
    return err(dir.string() + " is not a folder");
  }
  return os_error(code);
}

Status PosixEnv::create_dirs(const Path& dir, uint32_t mode) {
  if (dir.empty()) return {};
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return err(dir.string() + " is not a folder");
  }
  Path parent = dir.parent_path();
  if (!parent.empty() && parent != dir)
    if (auto s = create_dirs(parent, mode); !s) return s;
  if (auto made = create_dir(dir, mode); !made) return std::move(made).take_error();
  return {};
}

Result<std::vector<DirEntry>> PosixEnv::list_dir(const Path& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return os_error();
  std::vector<DirEntry> out;
  errno = 0;
  while (struct dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    bool is_dir = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN) {
      struct stat st {};
      is_dir = ::lstat((dir / name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    out.push_back({std::string(name), is_dir});
  }
  int code = errno;
  ::closedir(d);
  if (code != 0) return os_error(code);
  return out;
}

Result<FileInfo> PosixEnv::stat(const Path& path) {
  FileInfo info;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return info;
    return os_error();
  }
  info.is_symlink = S_ISLNK(st.st_mode);
  if (info.is_symlink && ::stat(path.c_str(), &st) != 0) {
    // A dangling link: the link itself is there.
    info.exists = true;
    return info;
  }
  info.exists = true;
  info.is_dir = S_ISDIR(st.st_mode);
  info.is_regular = S_ISREG(st.st_mode);
  info.mode = static_cast<uint32_t>(st.st_mode & 07777);
  info.size = static_cast<uint64_t>(st.st_size);
  info.modified = WallTime(std::chrono::duration_cast<WallTime::duration>(
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  return info;
}

Status PosixEnv::set_permissions(const Path& path, uint32_t mode) {
  if (::chmod(path.c_str(), static_cast<mode_t>(mode)) != 0) return os_error();
  return {};
}

Status PosixEnv::set_modified_time(const Path& path, WallTime when) {
  const auto since = when.time_since_epoch();
  const auto secs = std::chrono::floor<std::chrono::seconds>(since);
  struct timespec times[2] {};
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(secs.count());
  times[1].tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs).count());
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return os_error();
  return {};
}

Status PosixEnv::set_xattr(const Path& path, const std::string& name, std::string_view value) {
  if (::lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) != 0) return os_error();
  return {};
}

Result<std::unique_ptr<FileLock>> PosixEnv::try_lock_file(const Path& path) {
  int fd = open_retrying(path.c_str(), O_RDWR | O_CREAT, 0600);
  if (fd < 0) return os_error();
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return std::unique_ptr<FileLock>(new PosixLock(fd));
    if (errno == EINTR) continue;
    int code = errno;
    ::close(fd);
    if (code == EWOULDBLOCK) return std::unique_ptr<FileLock>();
    return os_error(code);
  }
}

DataRoot data_root_from_variables(const std::function<std::optional<std::string>(const char*)>& var) {
  auto set = [&](const char* name) -> std::optional<std::string> {
    auto v = var(name);
    if (!v || v->empty()) return std::nullopt;
    return v;
  };
  DataRoot root;
  if (auto named = set("ZORVA_DATA_ROOT")) root.named = Path(*named);
  if (auto xdg = set("XDG_DATA_HOME")) {
    root.user_default = Path(*xdg);
    return root;
  }
  std::optional<std::string> home = set("HOME");
  if (!home) {
    struct passwd pw;
    struct passwd* result = nullptr;
    std::string buf(kPasswdBuffer, '\0');
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && pw.pw_dir && *pw.pw_dir)
      home = std::string(pw.pw_dir);
  }
  if (home) root.user_default = Path(*home) / ".local" / "share";
  return root;
}

PosixEnv::PosixEnv()
    : root_(data_root_from_variables([](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        if (!v) return std::nullopt;
        return std::string(v);
      })) {}

std::optional<std::string> PosixEnv::host_name() {
  long max = ::sysconf(_SC_HOST_NAME_MAX);
  std::string buf(static_cast<size_t>(std::max<long>(max, 255)) + 1, '\0');
  if (::gethostname(buf.data(), buf.size() - 1) != 0) return std::nullopt;
  buf.resize(std::strlen(buf.c_str()));
  return buf;
}

std::optional<std::string> PosixEnv::user_name() {
  struct passwd pw;
  struct passwd* result = nullptr;
  std::string buf(kPasswdBuffer, '\0');
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &result) != 0 || !result || !pw.pw_name)
    return std::nullopt;
  return std::string(pw.pw_name);
}

namespace {
// getenv and unsetenv are not safe against each other; every read and change
// of the variables in this program goes through here.
std::mutex& variables_mutex() {
  static auto* m = new std::mutex;
  return *m;
}
}  // namespace

std::optional<std::string> PosixEnv::variable(std::string_view name) {
  const std::string key(name);
  std::lock_guard lock(variables_mutex());
  const char* v = std::getenv(key.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

void PosixEnv::unset_variable(std::string_view name) {
  const std::string key(name);
  std::lock_guard lock(variables_mutex());
  ::unsetenv(key.c_str());
}

std::optional<std::string> PosixEnv::machine_id_text() {
  auto text = read_file_if_exists(kMachineIdPath);
  if (!text || !*text) return std::nullopt;
  return std::move(**text);
}

}  // namespace quillon::core

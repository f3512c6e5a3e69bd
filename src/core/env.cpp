#include "core/env.h"

#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <set>
#include <vector>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "core/installed.h"
#include "core/posix_env.h"

namespace quillon::core {

namespace {

// The POSIX environment made at the first use (at start); set_env(nullptr)
// comes back to it, so its data root is the one the process started with.
// Never destroyed, like the holder.
struct StartEnv {
  std::shared_ptr<Env> operator()() const {
    static auto* start = new std::shared_ptr<Env>(std::make_shared<PosixEnv>());
    return *start;
  }
};
using Envs = Installed<Env, StartEnv>;

constexpr size_t kReadChunk = 64 * 1024;

// A temporary file this old is a crashed write's leftover.
constexpr std::chrono::minutes kLeftoverAge{5};

// Temporary files of writes in progress in this process; the leftover sweep
// must not take a concurrent writer's file from under it.
std::mutex g_in_flight_mu;
std::set<Path> g_in_flight;

struct InFlight {
  explicit InFlight(Path p) : path(std::move(p)) {
    std::lock_guard g(g_in_flight_mu);
    g_in_flight.insert(path);
  }
  ~InFlight() {
    std::lock_guard g(g_in_flight_mu);
    g_in_flight.erase(path);
  }
  Path path;
};

std::string random_hex_suffix() {
  unsigned char b[8] = {};
  size_t got = 0;
  while (got < sizeof b) {
    ssize_t n = ::getrandom(b + got, sizeof b - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    got += static_cast<size_t>(n);
  }
  std::string out;
  for (unsigned char c : b) out += fmt::format("{:02x}", c);
  return out;
}

Error step_error(const char* step, const std::string& reason) { return err(fmt::format("{}: {}", step, reason)); }

}  // namespace

Env& env() { return Envs::instance().get(); }

std::shared_ptr<Env> env_shared() { return Envs::instance().shared(); }

void set_env(std::shared_ptr<Env> e) { Envs::instance().set(std::move(e)); }

Result<std::optional<std::string>> Env::read_file_if_exists(const Path& path) {
  auto file = open_readable(path);
  if (!file) return std::move(file).take_error();
  if (!*file) return std::optional<std::string>();
  std::string out;
  // Room for the whole file up front: a large one would otherwise be copied
  // again at every doubling, into memory touched for the first time.
  if (auto info = stat(path); info && info->is_regular) out.reserve(static_cast<size_t>(info->size) + kReadChunk);
  for (;;) {
    size_t at = out.size();
    out.resize(at + kReadChunk);
    auto n = (*file)->read(out.data() + at, kReadChunk);
    if (!n) return std::move(n).take_error();
    out.resize(at + *n);
    if (*n == 0) break;
  }
  return std::optional<std::string>(std::move(out));
}

std::optional<std::string> Env::variable_text(std::string_view name) {
  auto v = variable(name);
  if (!v || v->empty()) return std::nullopt;
  return v;
}

std::optional<Path> Env::home_dir() {
  auto home = variable_text("HOME");
  if (!home) return std::nullopt;
  return Path(*home);
}

Result<std::string> Env::read_file(const Path& path) {
  auto text = read_file_if_exists(path);
  if (!text) return std::move(text).take_error();
  if (!*text) return err("No such file or directory");
  return std::move(**text);
}

Status Env::write_file_atomic(const Path& path, std::string_view contents, uint32_t mode) {
  // A path that is only a root ("/") has no parent.
  if (path.empty() || (path.has_root_path() && path.relative_path().empty()))
    return err("atomic_write: path has no parent directory");
  Path name = path.filename();
  if (name.empty() || name == "." || name == "..") return err("atomic_write: path has no file name");

  Path dir = path.parent_path().empty() ? Path(".") : path.parent_path();
  std::string base = name.string();
  Path tmp = dir / (base + ".tmp-" + random_hex_suffix());

  InFlight in_flight(tmp);
  auto file = open_writable(tmp, OpenMode::CreateNew, mode);
  if (!file) return step_error("open", file.error());
  auto fail = [&](const char* step, const std::string& reason) {
    (void)(*file)->close();
    (void)remove_file(tmp);
    return step_error(step, reason);
  };
  if (auto s = (*file)->append(contents); !s) return fail("write", s.error());
  if (auto s = (*file)->sync(); !s) return fail("fsync", s.error());
  if (auto s = (*file)->close(); !s) {
    (void)remove_file(tmp);
    return step_error("close", s.error());
  }
  if (auto s = rename(tmp, path); !s) {
    (void)remove_file(tmp);
    return step_error("rename", s.error());
  }
  // The new content is in place; it is durable only once the folder is.
  if (auto s = sync_dir(dir); !s) return step_error("fsync folder", s.error());

  // Leftovers of earlier writes that crashed before their rename. Only old
  // ones: a fresh temporary file may be another process's write in progress
  // (a shared folder such as the system's temporary folder).
  std::string prefix = base + ".tmp-";
  auto entries = list_dir(dir);
  if (!entries) return {};
  const auto stale_before = std::chrono::system_clock::now() - kLeftoverAge;
  std::lock_guard g(g_in_flight_mu);
  for (const auto& e : *entries) {
    if (!e.name.starts_with(prefix)) continue;
    Path p = dir / e.name;
    if (g_in_flight.count(p)) continue;
    auto info = stat(p);
    if (info && info->exists && !info->is_dir && info->modified < stale_before) (void)remove_file(p);
  }
  return {};
}

Status Env::copy_file(const Path& from, const Path& to, uint32_t mode) {
  auto in = open_readable(from);
  if (!in) return std::move(in).take_error();
  if (!*in) return err("No such file or directory");
  auto out = open_writable(to, OpenMode::Truncate, mode);
  if (!out) return std::move(out).take_error();
  std::string buf(kReadChunk, '\0');
  for (;;) {
    auto n = (*in)->read(buf.data(), buf.size());
    if (!n) return std::move(n).take_error();
    if (*n == 0) break;
    if (auto s = (*out)->append(std::string_view(buf.data(), *n)); !s) return s;
  }
  return (*out)->close();
}

Status Env::append_to_file(const Path& path, std::string_view data, uint32_t mode) {
  auto file = open_writable(path, OpenMode::Append, mode);
  if (!file) return std::move(file).take_error();
  auto s = (*file)->append(data);
  auto c = (*file)->close();
  if (!s) return s;
  return c;
}

Result<Path> Env::set_aside(const Path& path) {
  auto t = std::chrono::floor<std::chrono::seconds>(clock().utc_now());
  std::string base = path.filename().string() + ".invalid-" + fmt::format("{:%Y%m%dT%H%M%S}Z", t);
  Path aside = path.parent_path() / base;
  // Two failures within one second keep both copies; a folder that answers
  // every name as taken ends the search.
  constexpr int kMaxAsideNumber = 10000;
  for (int n = 1; exists(aside); ++n) {
    if (n > kMaxAsideNumber) return err("no free name to set " + path.string() + " aside");
    aside = path.parent_path() / (base + "-" + std::to_string(n));
  }
  if (auto s = rename(path, aside); !s) return std::move(s).take_error();
  return aside;
}

bool Env::exists(const Path& path) {
  auto info = stat(path);
  return info && info->exists;
}

bool Env::is_dir(const Path& path) {
  auto info = stat(path);
  return info && info->exists && info->is_dir;
}

Result<ProcessResult> Env::run_process(const ProcessSpec& spec) {
  auto started = start_process(spec);
  if (!started) return std::move(started).take_error();
  return (*started)->wait();
}

}  // namespace quillon::core

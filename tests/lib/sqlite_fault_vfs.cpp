#include "sqlite_fault_vfs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <sqlite3.h>

namespace quillon::testing {

namespace {

// The bytes and size a file had before a write or truncation not yet synced.
struct Undo {
  std::string path;
  sqlite3_int64 offset = 0;
  std::string bytes;
  sqlite3_int64 old_size = 0;
};

struct State {
  std::mutex mu;
  sqlite3_vfs* base = nullptr;
  sqlite3_vfs vfs{};
  sqlite3_vfs* previous_default = nullptr;
  int writes = 0, syncs = 0;
  std::optional<std::pair<FaultOp, int>> fail_at, power_after;
  bool power_lost = false;
  std::vector<Undo> undo;
};

State& state() {
  static auto* s = new State;
  return *s;
}

struct FaultFile {
  sqlite3_file base;  // first: SQLite sees a FaultFile as a sqlite3_file
  sqlite3_file* real;
  std::string path;
};

sqlite3_file* real_of(sqlite3_file* f) { return reinterpret_cast<FaultFile*>(f)->real; }
const std::string& path_of(sqlite3_file* f) { return reinterpret_cast<FaultFile*>(f)->path; }

// Puts every unsynced change back, newest first, straight on the files.
void drop_what_is_not_durable_locked(State& s) {
  for (auto it = s.undo.rbegin(); it != s.undo.rend(); ++it) {
    int fd = ::open(it->path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    if (!it->bytes.empty()) (void)!::pwrite(fd, it->bytes.data(), it->bytes.size(), it->offset);
    (void)!::ftruncate(fd, it->old_size);
    ::close(fd);
  }
  s.undo.clear();
  s.power_lost = true;
}

// Counts one operation: the error to answer instead of doing it, or 0.
int before_locked(State& s, FaultOp op, int error) {
  if (s.power_lost) return error;
  int n = op == FaultOp::Write ? ++s.writes : ++s.syncs;
  if (s.fail_at && s.fail_at->first == op && s.fail_at->second == n) return error;
  return 0;
}

void after_locked(State& s, FaultOp op) {
  int n = op == FaultOp::Write ? s.writes : s.syncs;
  if (s.power_after && s.power_after->first == op && s.power_after->second == n) drop_what_is_not_durable_locked(s);
}

// The region's bytes before a change, and the file's size.
Undo remember(sqlite3_file* f, sqlite3_int64 offset, sqlite3_int64 length) {
  Undo u;
  u.path = path_of(f);
  u.offset = offset;
  sqlite3_file* real = real_of(f);
  (void)real->pMethods->xFileSize(real, &u.old_size);
  sqlite3_int64 have = std::max<sqlite3_int64>(0, std::min(length, u.old_size - offset));
  if (have > 0) {
    u.bytes.resize(static_cast<size_t>(have));
    (void)real->pMethods->xRead(real, u.bytes.data(), static_cast<int>(have), offset);
  }
  return u;
}

int x_close(sqlite3_file* f) {
  auto* ff = reinterpret_cast<FaultFile*>(f);
  int rc = ff->real->pMethods ? ff->real->pMethods->xClose(ff->real) : SQLITE_OK;
  ff->path.~basic_string();
  return rc;
}

int x_read(sqlite3_file* f, void* buf, int n, sqlite3_int64 off) {
  sqlite3_file* r = real_of(f);
  return r->pMethods->xRead(r, buf, n, off);
}

int x_write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off) {
  State& s = state();
  std::lock_guard g(s.mu);
  if (int e = before_locked(s, FaultOp::Write, SQLITE_FULL)) return e;
  Undo u = remember(f, off, n);
  sqlite3_file* r = real_of(f);
  int rc = r->pMethods->xWrite(r, buf, n, off);
  if (rc == SQLITE_OK) s.undo.push_back(std::move(u));
  after_locked(s, FaultOp::Write);
  return rc;
}

int x_truncate(sqlite3_file* f, sqlite3_int64 size) {
  State& s = state();
  std::lock_guard g(s.mu);
  if (s.power_lost) return SQLITE_IOERR_TRUNCATE;
  sqlite3_file* r = real_of(f);
  sqlite3_int64 old_size = 0;
  (void)r->pMethods->xFileSize(r, &old_size);
  Undo u = remember(f, size, std::max<sqlite3_int64>(0, old_size - size));
  int rc = r->pMethods->xTruncate(r, size);
  if (rc == SQLITE_OK) s.undo.push_back(std::move(u));
  return rc;
}

int x_sync(sqlite3_file* f, int flags) {
  State& s = state();
  std::lock_guard g(s.mu);
  if (int e = before_locked(s, FaultOp::Sync, SQLITE_IOERR_FSYNC)) return e;
  sqlite3_file* r = real_of(f);
  int rc = r->pMethods->xSync(r, flags);
  if (rc == SQLITE_OK)
    std::erase_if(s.undo, [&](const Undo& u) { return u.path == path_of(f); });
  after_locked(s, FaultOp::Sync);
  return rc;
}

int x_file_size(sqlite3_file* f, sqlite3_int64* size) {
  sqlite3_file* r = real_of(f);
  return r->pMethods->xFileSize(r, size);
}
int x_lock(sqlite3_file* f, int level) {
  sqlite3_file* r = real_of(f);
  return r->pMethods->xLock(r, level);
}
int x_unlock(sqlite3_file* f, int level) {
  sqlite3_file* r = real_of(f);
  return r->pMethods->xUnlock(r, level);
}
int x_check_reserved(sqlite3_file* f, int* out) {
  sqlite3_file* r = real_of(f);
  return r->pMethods->xCheckReservedLock(r, out);
}
int x_file_control(sqlite3_file* f, int op, void* arg) {
  sqlite3_file* r = real_of(f);
  return r->pMethods->xFileControl(r, op, arg);
}
int x_sector_size(sqlite3_file* f) {
  sqlite3_file* r = real_of(f);
  return r->pMethods->xSectorSize(r);
}
int x_device_characteristics(sqlite3_file* f) {
  sqlite3_file* r = real_of(f);
  return r->pMethods->xDeviceCharacteristics(r);
}
int x_shm_map(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  sqlite3_file* r = real_of(f);
  return r->pMethods->xShmMap(r, region, size, extend, out);
}
int x_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
  sqlite3_file* r = real_of(f);
  return r->pMethods->xShmLock(r, offset, n, flags);
}
void x_shm_barrier(sqlite3_file* f) {
  sqlite3_file* r = real_of(f);
  r->pMethods->xShmBarrier(r);
}
int x_shm_unmap(sqlite3_file* f, int delete_flag) {
  sqlite3_file* r = real_of(f);
  return r->pMethods->xShmUnmap(r, delete_flag);
}

// Version 2: the shared-memory calls of WAL mode; no memory-mapped reads.
const sqlite3_io_methods kMethods = {
    2,          x_close,          x_read,        x_write,      x_truncate,         x_sync,
    x_file_size, x_lock,          x_unlock,      x_check_reserved, x_file_control, x_sector_size,
    x_device_characteristics, x_shm_map, x_shm_lock, x_shm_barrier, x_shm_unmap,  nullptr,
    nullptr,
};

int x_open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
  sqlite3_vfs* base = static_cast<sqlite3_vfs*>(vfs->pAppData);
  auto* ff = reinterpret_cast<FaultFile*>(f);
  ff->base.pMethods = nullptr;
  ff->real = reinterpret_cast<sqlite3_file*>(ff + 1);
  new (&ff->path) std::string(name ? name : "");
  int rc = base->xOpen(base, name, ff->real, flags, out_flags);
  if (rc != SQLITE_OK) {
    if (ff->real->pMethods) ff->real->pMethods->xClose(ff->real);
    ff->path.~basic_string();
    return rc;
  }
  ff->base.pMethods = &kMethods;
  return SQLITE_OK;
}

int x_delete(sqlite3_vfs* vfs, const char* name, int sync_dir) {
  {
    State& s = state();
    std::lock_guard g(s.mu);
    if (s.power_lost) return SQLITE_IOERR_DELETE;
  }
  sqlite3_vfs* base = static_cast<sqlite3_vfs*>(vfs->pAppData);
  return base->xDelete(base, name, sync_dir);
}

#define FORWARD(member) (state().base->member)

int x_access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return FORWARD(xAccess)(state().base, name, flags, out);
}
int x_full_pathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return FORWARD(xFullPathname)(state().base, name, n, out);
}
void* x_dl_open(sqlite3_vfs*, const char* name) { return FORWARD(xDlOpen)(state().base, name); }
void x_dl_error(sqlite3_vfs*, int n, char* out) { FORWARD(xDlError)(state().base, n, out); }
void (*x_dl_sym(sqlite3_vfs*, void* h, const char* sym))(void) { return FORWARD(xDlSym)(state().base, h, sym); }
void x_dl_close(sqlite3_vfs*, void* h) { FORWARD(xDlClose)(state().base, h); }
int x_randomness(sqlite3_vfs*, int n, char* out) { return FORWARD(xRandomness)(state().base, n, out); }
int x_sleep(sqlite3_vfs*, int us) { return FORWARD(xSleep)(state().base, us); }
int x_current_time(sqlite3_vfs*, double* out) { return FORWARD(xCurrentTime)(state().base, out); }
int x_get_last_error(sqlite3_vfs*, int n, char* out) { return FORWARD(xGetLastError)(state().base, n, out); }
int x_current_time64(sqlite3_vfs*, sqlite3_int64* out) { return FORWARD(xCurrentTimeInt64)(state().base, out); }

#undef FORWARD

}  // namespace

SqliteFaultVfs::SqliteFaultVfs() {
  State& s = state();
  std::lock_guard g(s.mu);
  s.previous_default = sqlite3_vfs_find(nullptr);
  s.base = sqlite3_vfs_find("unix");
  sqlite3_vfs& v = s.vfs;
  v = sqlite3_vfs{};
  v.iVersion = 2;
  v.szOsFile = static_cast<int>(sizeof(FaultFile)) + s.base->szOsFile;
  v.mxPathname = s.base->mxPathname;
  v.zName = "quillon-fault";
  v.pAppData = s.base;
  v.xOpen = x_open;
  v.xDelete = x_delete;
  v.xAccess = x_access;
  v.xFullPathname = x_full_pathname;
  v.xDlOpen = x_dl_open;
  v.xDlError = x_dl_error;
  v.xDlSym = x_dl_sym;
  v.xDlClose = x_dl_close;
  v.xRandomness = x_randomness;
  v.xSleep = x_sleep;
  v.xCurrentTime = x_current_time;
  v.xGetLastError = x_get_last_error;
  v.xCurrentTimeInt64 = x_current_time64;
  s.writes = s.syncs = 0;
  s.fail_at.reset();
  s.power_after.reset();
  s.power_lost = false;
  s.undo.clear();
  sqlite3_vfs_register(&v, 1);
}

SqliteFaultVfs::~SqliteFaultVfs() {
  State& s = state();
  sqlite3_vfs_unregister(&s.vfs);
  if (s.previous_default) sqlite3_vfs_register(s.previous_default, 1);
}

void SqliteFaultVfs::arm() {
  State& s = state();
  std::lock_guard g(s.mu);
  s.writes = s.syncs = 0;
  s.fail_at.reset();
  s.power_after.reset();
  s.undo.clear();
}

void SqliteFaultVfs::fail_nth(FaultOp op, int n) {
  State& s = state();
  std::lock_guard g(s.mu);
  s.fail_at = std::make_pair(op, n);
}

void SqliteFaultVfs::lose_power_after(FaultOp op, int n) {
  State& s = state();
  std::lock_guard g(s.mu);
  s.power_after = std::make_pair(op, n);
}

void SqliteFaultVfs::power_on() {
  State& s = state();
  std::lock_guard g(s.mu);
  s.power_lost = false;
  s.power_after.reset();
  s.fail_at.reset();
}

int SqliteFaultVfs::count(FaultOp op) const {
  State& s = state();
  std::lock_guard g(s.mu);
  return op == FaultOp::Write ? s.writes : s.syncs;
}

bool SqliteFaultVfs::power_lost() const {
  State& s = state();
  std::lock_guard g(s.mu);
  return s.power_lost;
}

}  // namespace quillon::testing

// One raw print, file, process-start or environment-variable call, chosen by RAW_CALL when
// compiled, for the test of scripts/check_raw_calls; RAW_CALL_none holds only
// look-alikes that the check must let pass.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <fmt/core.h>

namespace fs = std::filesystem;

// Defined in another file, so the compiler cannot fold the calls away.
extern const char* g_path;
extern int g_n;

int raw_call() {
#if defined(RAW_CALL_printf)
  std::printf("%d items\n", g_n);
#elif defined(RAW_CALL_fprintf)
  std::fprintf(stderr, "%d items\n", g_n);
#elif defined(RAW_CALL_puts)
  std::fputs(g_path, stdout);
#elif defined(RAW_CALL_fmt_print)
  fmt::print("{} items\n", g_n);
#elif defined(RAW_CALL_cerr)
  std::cerr << g_n;
#elif defined(RAW_CALL_fopen)
  if (std::FILE* f = std::fopen(g_path, "r")) return std::fclose(f);
#elif defined(RAW_CALL_ifstream)
  std::ifstream in(g_path);
  return in.good();
#elif defined(RAW_CALL_fs_remove_all)
  return static_cast<int>(fs::remove_all(g_path));
#elif defined(RAW_CALL_fs_rename)
  std::error_code ec;
  fs::rename(g_path, "b", ec);
#elif defined(RAW_CALL_open)
  return ::open(g_path, O_RDONLY);
#elif defined(RAW_CALL_unlink)
  return unlink(g_path);
#elif defined(RAW_CALL_rename)
  return std::rename(g_path, "b");
#elif defined(RAW_CALL_remove)
  return std::remove(g_path);
#elif defined(RAW_CALL_spawn)
  pid_t pid = 0;
  char* argv[] = {const_cast<char*>(g_path), nullptr};
  return posix_spawnp(&pid, g_path, nullptr, nullptr, argv, nullptr);
#elif defined(RAW_CALL_fork)
  return static_cast<int>(fork());
#elif defined(RAW_CALL_getenv)
  return std::getenv(g_path) != nullptr;
#elif defined(RAW_CALL_none)
  // A member named open, the remove algorithm, formatting to a string and
  // write(2): none of them prints or touches a file on its own.
  struct Store {
    int open(const char* p) { return p[0]; }
  } store;
  std::vector<int> v{g_n, 1, g_n};
  v.erase(std::remove(v.begin(), v.end(), 1), v.end());
  std::string line = fmt::format("printf {}\n", g_n);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", g_n);
  return store.open(g_path) + static_cast<int>(::write(2, line.data(), line.size())) + buf[0];
#else
#error "RAW_CALL_<case> not given"
#endif
  return 0;
}

#include "core/panic.h"

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <cstdlib>
#include <exception>
#include <mutex>

namespace quillon::core {
namespace {

std::mutex g_hook_mu;
PanicHook g_hook;
// Only the first fatal error of the process is recorded; a second one (in
// another thread, or inside the hook) goes straight to abort.
std::atomic<bool> g_panicking{false};

PanicHook current_hook() {
  std::lock_guard g(g_hook_mu);
  return g_hook;
}

[[noreturn]] void finish(const std::string* text, const char* file, unsigned line, unsigned col) {
  if (!g_panicking.exchange(true)) {
    std::string desc = panic_description(text, file, line, col, capture_backtrace(3));
    if (auto hook = current_hook()) hook(desc);
  }
  // Restore the default action so abort really ends the process.
  signal(SIGABRT, SIG_DFL);
  std::abort();
}

void on_terminate() {
  std::string text = "uncaught exception";
  if (auto ep = std::current_exception()) {
    try {
      std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      text = e.what();
    } catch (...) {
    }
  }
  finish(&text, "<unknown>", 0, 0);
}

void on_signal(int sig) {
  std::string text = std::string("fatal signal ") + std::to_string(sig) + " (" +
                     (strsignal(sig) ? strsignal(sig) : "?") + ")";
  finish(&text, "<signal>", 0, 0);
}

}  // namespace

void set_panic_hook(PanicHook hook) {
  std::lock_guard g(g_hook_mu);
  g_hook = std::move(hook);
}

void install_fatal_handlers() {
  std::set_terminate(on_terminate);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigaction(sig, &sa, nullptr);
  }
}

void panic(std::string_view text, std::source_location loc) {
  std::string t(text);
  finish(&t, loc.file_name(), loc.line(), loc.column());
}

void panic_without_text(std::source_location loc) {
  finish(nullptr, loc.file_name(), loc.line(), loc.column());
}

std::string panic_description(const std::string* text, const char* file, unsigned line,
                              unsigned column, const std::string& backtrace) {
  std::string d = "panicked at ";
  d += file;
  d += ':' + std::to_string(line) + ':' + std::to_string(column);
  if (text) {
    d += ":\n";
    d += *text;
  }
  d += "\n";
  d += backtrace;
  return d;
}

std::string capture_backtrace(int skip) {
  void* frames[64];
  int n = ::backtrace(frames, 64);
  char** names = ::backtrace_symbols(frames, n);
  std::string out = "stack backtrace:\n";
  for (int i = skip; i < n; ++i) {
    out += "  " + std::to_string(i - skip) + ": ";
    out += names ? names[i] : "?";
    out += '\n';
  }
  free(names);
  return out;
}

}  // namespace quillon::core

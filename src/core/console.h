// The console: every line the program prints on standard output or standard
// error goes through one Console, so that a line is always written whole and
// tests read the lines from a capture instead of redirecting the process's
// streams. The real program prints to stdout and stderr; `console()` answers
// the console in use.
//
// A line is given without its final newline; the console ends it. Every
// member may be called from any thread; two lines never interleave. No line
// is printed while a lock of the caller's is held: print after releasing it,
// or declare a DeferredLines before the lock (below). A fatal-signal path
// that cannot take a lock writes with write(2) instead.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/core.h>

namespace quillon::core {

enum class ConsoleStream { Out, Err };

class Console {
 public:
  virtual ~Console() = default;
  // Prints one line; `text` carries no final newline.
  virtual void write_line(ConsoleStream stream, std::string_view text) = 0;
  // Pushes out anything buffered (before the process ends without running
  // destructors).
  virtual void flush() {}
};

// The console in use: standard output and standard error unless a test
// installed another.
Console& console();
// A console printing to two C streams, each line written whole and flushed;
// the standard console is stream_console(stdout, stderr).
std::shared_ptr<Console> stream_console(std::FILE* out, std::FILE* err);
// Replaces the process-wide console (tests); nullptr restores the standard
// one. A replaced console is kept alive, since threads may still print to it.
void set_console(std::shared_ptr<Console> c);

namespace detail {
// Prints one line, or holds it when a DeferredLines is alive on this thread.
void print_line(ConsoleStream stream, std::string text);
}  // namespace detail

// One line on standard output, formatted by libfmt ("{}" fields).
template <typename... Args>
void print_out(fmt::format_string<Args...> format, Args&&... args) {
  detail::print_line(ConsoleStream::Out, fmt::format(format, std::forward<Args>(args)...));
}

// One line on standard error, formatted by libfmt ("{}" fields).
template <typename... Args>
void print_err(fmt::format_string<Args...> format, Args&&... args) {
  detail::print_line(ConsoleStream::Err, fmt::format(format, std::forward<Args>(args)...));
}

// While it is alive, the lines this thread prints are held, and they are
// printed in order when it goes out of scope. Declared before a lock guard,
// it prints after the guard has released the lock, on every way out of the
// scope, so code called under the lock prints as usual. Nested ones hand
// their lines to the enclosing one. Meant for short scopes: the lines show
// only at its end.
class DeferredLines {
 public:
  DeferredLines();
  ~DeferredLines();
  DeferredLines(const DeferredLines&) = delete;
  DeferredLines& operator=(const DeferredLines&) = delete;

 private:
  friend void detail::print_line(ConsoleStream stream, std::string text);
  DeferredLines* enclosing_;
  std::vector<std::pair<ConsoleStream, std::string>> lines_;
};

// Installs a console for the life of a scope (tests).
class ScopedConsole {
 public:
  explicit ScopedConsole(std::shared_ptr<Console> c) { set_console(std::move(c)); }
  ~ScopedConsole() { set_console(nullptr); }
  ScopedConsole(const ScopedConsole&) = delete;
  ScopedConsole& operator=(const ScopedConsole&) = delete;
};

}  // namespace quillon::core

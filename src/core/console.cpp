#include "core/console.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "core/installed.h"

namespace quillon::core {

namespace {

class StreamConsole final : public Console {
 public:
  StreamConsole(std::FILE* out, std::FILE* err) : out_(out), err_(err) {}

  void write_line(ConsoleStream stream, std::string_view text) override {
    std::string line;
    line.reserve(text.size() + 1);
    line.append(text);
    line.push_back('\n');
    std::FILE* f = stream == ConsoleStream::Out ? out_ : err_;
    // One write per line under the lock, so lines of different threads never
    // interleave; the flush shows the line at once, also in a redirected file.
    std::lock_guard g(mu_);
    std::fwrite(line.data(), 1, line.size(), f);
    std::fflush(f);
  }

  void flush() override {
    std::lock_guard g(mu_);
    std::fflush(out_);
    std::fflush(err_);
  }

 private:
  std::mutex mu_;
  std::FILE* out_;
  std::FILE* err_;
};

struct StdioConsoleMaker {
  std::shared_ptr<Console> operator()() const { return stream_console(stdout, stderr); }
};
using Consoles = Installed<Console, StdioConsoleMaker>;

}  // namespace

std::shared_ptr<Console> stream_console(std::FILE* out, std::FILE* err) {
  return std::make_shared<StreamConsole>(out, err);
}

namespace {
thread_local DeferredLines* t_deferred = nullptr;
}  // namespace

void detail::print_line(ConsoleStream stream, std::string text) {
  if (DeferredLines* d = t_deferred) d->lines_.emplace_back(stream, std::move(text));
  else console().write_line(stream, text);
}

DeferredLines::DeferredLines() : enclosing_(t_deferred) { t_deferred = this; }

DeferredLines::~DeferredLines() {
  t_deferred = enclosing_;
  for (auto& [stream, text] : lines_) detail::print_line(stream, std::move(text));
}

Console& console() { return Consoles::instance().get(); }

void set_console(std::shared_ptr<Console> c) { Consoles::instance().set(std::move(c)); }

}  // namespace quillon::core

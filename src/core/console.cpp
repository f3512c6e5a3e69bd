#include "core/console.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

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

// The installed console and the ones replaced (a thread may still hold a
// reference to one). Never destroyed: threads that run on while the process
// exits still print their lines after the static destructors have run.
struct Consoles {
  std::mutex mu;
  std::shared_ptr<Console> current;
  std::vector<std::shared_ptr<Console>> retired;
};
Consoles& installed_consoles() {
  static auto* c = new Consoles;
  return *c;
}
std::atomic<Console*> g_console_raw{nullptr};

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

Console& console() {
  Console* c = g_console_raw.load(std::memory_order_acquire);
  if (c) return *c;
  auto& all = installed_consoles();
  std::lock_guard g(all.mu);
  if (!all.current) {
    all.current = stream_console(stdout, stderr);
    g_console_raw.store(all.current.get(), std::memory_order_release);
  }
  return *all.current;
}

void set_console(std::shared_ptr<Console> c) {
  auto& all = installed_consoles();
  std::lock_guard g(all.mu);
  if (!c) c = stream_console(stdout, stderr);
  if (all.current) all.retired.push_back(all.current);
  all.current = std::move(c);
  g_console_raw.store(all.current.get(), std::memory_order_release);
}

}  // namespace quillon::core

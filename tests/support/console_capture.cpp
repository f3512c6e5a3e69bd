#include "support/console_capture.h"

#include <mutex>
#include <utility>

namespace quillon::testing {

class ConsoleCapture::Sink final : public core::Console {
 public:
  void write_line(core::ConsoleStream stream, std::string_view text) override {
    std::lock_guard g(mu_);
    (stream == core::ConsoleStream::Out ? out_ : err_).emplace_back(text);
  }

  std::vector<std::string> lines(core::ConsoleStream stream) const {
    std::lock_guard g(mu_);
    return stream == core::ConsoleStream::Out ? out_ : err_;
  }

  void clear() {
    std::lock_guard g(mu_);
    out_.clear();
    err_.clear();
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> out_;
  std::vector<std::string> err_;
};

namespace {

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  return text;
}

}  // namespace

ConsoleCapture::ConsoleCapture() : sink_(std::make_shared<Sink>()) { core::set_console(sink_); }
ConsoleCapture::~ConsoleCapture() { core::set_console(nullptr); }

std::string ConsoleCapture::out() const { return joined(out_lines()); }
std::string ConsoleCapture::err() const { return joined(err_lines()); }
std::vector<std::string> ConsoleCapture::out_lines() const { return sink_->lines(core::ConsoleStream::Out); }
std::vector<std::string> ConsoleCapture::err_lines() const { return sink_->lines(core::ConsoleStream::Err); }
void ConsoleCapture::clear() { sink_->clear(); }

}  // namespace quillon::testing

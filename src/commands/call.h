// One command call as the dispatcher holds it: the caller (window label and
// application handle), the arguments (a JSON object, or raw bytes), and the
// reply, which answers the call exactly once.
//
// A Call moves from the thread the shell delivered it on to an asynchronous
// task when the command is asynchronous; a Reply may be copied and answered
// from any thread, and only its first answer counts.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "core/json_value.h"
#include "core/result.h"
#include "shell/invoke.h"

namespace quillon::shell {
class App;
}

namespace quillon::commands {

// What a body may know of its caller; bodies take it with the `caller()`
// pseudo-argument, never from the JSON.
struct CallContext {
  std::string command;
  std::string window_label;
  shell::App* app = nullptr;  // the application handle; null in tests without one
};

// The call's arguments. A body is JSON text parsed on the first read (so an
// asynchronous command reads them on its task); raw bytes fail every read.
class CallArgs {
 public:
  CallArgs() = default;
  CallArgs(std::string body, bool raw) : body_(std::move(body)), raw_(raw) {}

  bool raw() const { return raw_; }
  const std::string& body() const { return body_; }
  // Parses the body once: an empty body is an empty object; text that is not
  // JSON (or nests deeper than the reader's budget) is the reader's error with
  // its position.
  core::Status parse();
  // The member `key` of the argument object; nullptr when absent, when the
  // arguments are not an object, or before a successful parse().
  const core::JsonValue* find(std::string_view key) const;

 private:
  std::string body_;
  bool raw_ = false;
  bool parsed_ = false;
  core::JsonValue value_;
};

// Answers a call once: resolve with JSON text or reject with an error text
// (sent as a JSON string). Later answers are ignored. When the last copy of
// an unanswered Reply goes away, the call is rejected rather than left
// hanging.
class Reply {
 public:
  Reply() = default;
  Reply(std::string command, shell::InvokeResponder respond);

  void resolve(std::string json_text) const;
  void reject(std::string_view text) const;
  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

struct Call {
  CallContext context;
  CallArgs args;
  Reply reply;
};

}  // namespace quillon::commands

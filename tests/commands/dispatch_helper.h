// Calls the dispatcher in-process and waits for the one answer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/dispatcher.h"

namespace quillon::testing {

struct Answer {
  bool handled = false;
  bool ok = false;
  std::string json;  // the result, or the error as a JSON string
  int answers = 0;   // how often the responder was called

  // The error text of a rejected call ("" when it resolved).
  std::string error() const { return ok ? "" : nlohmann::json::parse(json).get<std::string>(); }
  nlohmann::json value() const { return nlohmann::json::parse(json); }
};

// Runs one call against `table`; waits (up to 10 s) for the answer of an
// asynchronous command.
inline Answer dispatch(const commands::CommandTable& table, const std::string& name, const std::string& body,
                       bool raw = false, const std::string& label = "main") {
  struct Shared {
    std::mutex mu;
    std::condition_variable cv;
    Answer a;
  };
  auto s = std::make_shared<Shared>();
  shell::Invocation inv{name, label, body, raw};
  bool handled = commands::invoke_handler(table, std::move(inv), [s](shell::InvokeReply r) {
    std::lock_guard g(s->mu);
    ++s->a.answers;
    s->a.ok = r.ok;
    s->a.json = r.json;
    s->cv.notify_all();
  }, nullptr);
  std::unique_lock lk(s->mu);
  if (handled) s->cv.wait_for(lk, std::chrono::seconds(10), [&] { return s->a.answers > 0; });
  Answer out = s->a;
  out.handled = handled;
  return out;
}

}  // namespace quillon::testing

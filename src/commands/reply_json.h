// Turning a body's outcome into the call's answer:
//   nothing (void, or a successful core::Status)  -> JSON null
//   a value                                       -> the value as JSON text
//   an error (core::Status / core::Result<T>)     -> rejected with the error text
//   a value the JSON writer refuses               -> rejected with the writer's message
// A value is written through nlohmann::json (to_json for records; members in
// ascending key order), nlohmann::ordered_json (members in insertion order)
// or JsonText, which a body returns when it has written its JSON itself.
#pragma once

#include <exception>
#include <string>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "commands/call.h"
#include "core/json_text.h"
#include "core/result.h"

namespace quillon::commands {

// JSON text written by the body itself; sent unchanged.
using JsonText = core::JsonText;

// The value as compact JSON text, or the writer's message (for example
// "invalid UTF-8 byte at index 1: 0xFF").
core::Result<std::string> json_reply_text(const nlohmann::json& value);
// The same for a value that keeps its members in insertion order.
core::Result<std::string> json_reply_text(const nlohmann::ordered_json& value);
// The JSON library's message without its "[json.exception.<kind>.<id>] " prefix.
std::string json_writer_message(const std::exception& e);

template <class T>
void reply_value(const Reply& reply, T&& value) {
  using V = std::decay_t<T>;
  if constexpr (std::is_same_v<V, JsonText>) {
    reply.resolve(std::forward<T>(value).text);
  } else if constexpr (std::is_same_v<V, nlohmann::json> || std::is_same_v<V, nlohmann::ordered_json>) {
    auto text = json_reply_text(value);
    if (text) reply.resolve(std::move(*text));
    else reply.reject(text.error());
  } else {
    nlohmann::json j;
    try {
      j = std::forward<T>(value);
    } catch (const nlohmann::json::exception& e) {
      reply.reject(json_writer_message(e));
      return;
    }
    reply_value(reply, std::move(j));
  }
}

template <class T>
void reply_outcome(const Reply& reply, core::Result<T>&& outcome) {
  if (!outcome) {
    reply.reject(outcome.error());
    return;
  }
  if constexpr (std::is_void_v<T>) reply.resolve("null");
  else reply_value(reply, std::move(*outcome));
}

template <class T>
void reply_outcome(const Reply& reply, T&& value) {
  reply_value(reply, std::forward<T>(value));
}

}  // namespace quillon::commands

// A command table entry and the one-line way to declare it:
//
//   command("logs_set_verbose", Mode::Sync, Gate::None, app::logs_set_verbose, arg<Bool>("enabled"))
//
// name, mode, gate, the body, then the arguments in the row's order, each a
// key with its kind (kinds.h), or caller() for the calling window and
// application handle. The entry reads the arguments in that order (the first
// failure answers the argument error and nothing else runs), then applies
// the sign-in gate ("Not authenticated"), then calls the body with the values
// and answers its outcome (reply_json.h). Bodies are plain functions of the
// owning module: they take the argument types (by value or const reference)
// and return void, a value, core::Status or core::Result<T>.
//
// Modes: Sync and Thread bodies run on the thread that delivers the call (the
// event loop's); a Thread body starts its long work itself and answers at
// once. An Async entry runs, arguments included, as a task on the
// asynchronous run time's blocking pool (the dispatcher hands the call over
// unread), so its body may block; the task answers once, also when the body
// fails or throws.
//
// Each entry also keeps its arguments' keys and kinds (`args`), from which the
// build writes the front end's typed command contract (contract.h).
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "auth/auth_session.h"
#include "commands/arg_spec.h"
#include "commands/call.h"
#include "commands/kinds.h"
#include "commands/reply_json.h"
#include "commands/texts.h"

namespace quillon::commands {

enum class Gate : uint8_t { None, SignIn };
enum class Mode : uint8_t { Sync, Async, Thread };

struct Command {
  std::string name;
  Mode mode = Mode::Sync;
  Gate gate = Gate::None;
  // Reads the (parsed) arguments, applies the gate, runs the body, answers.
  std::function<void(Call&)> run;
  // The arguments the page passes, in the row's order (caller() is none).
  std::vector<ArgSpec> args;
};

template <class K>
struct Arg {
  std::string_view key;
};
template <class K>
Arg<K> arg(std::string_view key) {
  return Arg<K>{key};
}
struct CallerArg {};
inline CallerArg caller() { return {}; }

namespace detail {

template <class A>
struct arg_traits;

template <class K>
struct arg_traits<Arg<K>> {
  using type = typename K::type;
  static std::optional<type> read(const Arg<K>& a, Call& call) {
    auto r = read_arg<K>(call.args, call.context.command, a.key);
    if (!r) {
      call.reply.reject(r.error());
      return std::nullopt;
    }
    return std::optional<type>(std::move(*r));
  }
};

template <>
struct arg_traits<CallerArg> {
  using type = CallContext;
  static std::optional<type> read(const CallerArg&, Call& call) { return call.context; }
};

template <class K>
void add_spec(std::vector<ArgSpec>& specs, const Arg<K>& a) {
  specs.push_back(ArgSpec{std::string(a.key), TsType<K>::text(), is_optional_kind<K>::value});
}
inline void add_spec(std::vector<ArgSpec>&, const CallerArg&) {}

template <class Vals, class Args, size_t... I>
bool read_all(Call& call, Vals& vals, const Args& args, std::index_sequence<I...>) {
  // && folds left to right and stops at the first failed read.
  return ((std::get<I>(vals) = arg_traits<std::tuple_element_t<I, Args>>::read(std::get<I>(args), call),
           std::get<I>(vals).has_value()) &&
          ...);
}

template <class Body, class Vals, size_t... I>
void call_body(Call& call, Body& body, Vals& vals, std::index_sequence<I...>) {
  using R = std::invoke_result_t<Body&, decltype(std::move(*std::get<I>(vals)))...>;
  if constexpr (std::is_void_v<R>) {
    std::invoke(body, std::move(*std::get<I>(vals))...);
    call.reply.resolve("null");
  } else {
    reply_outcome(call.reply, std::invoke(body, std::move(*std::get<I>(vals))...));
  }
}

}  // namespace detail

template <class Body, class... A>
Command command(std::string name, Mode mode, Gate gate, Body body, A... args) {
  Command c;
  c.name = std::move(name);
  c.mode = mode;
  c.gate = gate;
  (detail::add_spec(c.args, args), ...);
  c.run = [body = std::move(body), gate, args = std::make_tuple(args...)](Call& call) mutable {
    using Idx = std::index_sequence_for<A...>;
    std::tuple<std::optional<typename detail::arg_traits<A>::type>...> vals;
    if (!detail::read_all(call, vals, args, Idx{})) return;
    if (gate == Gate::SignIn && !auth::session_verified_recently()) {
      call.reply.reject(kNotAuthenticated);
      return;
    }
    try {
      detail::call_body(call, body, vals, Idx{});
    } catch (const std::exception& e) {
      // Bodies report failures as values; this keeps a stray exception from
      // leaving the call unanswered.
      call.reply.reject(e.what());
    }
  };
  return c;
}

}  // namespace quillon::commands

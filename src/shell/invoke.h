// How front-end commands reach the back end: the transport hands every
// invocation to the installed handler, which answers exactly once through
// `respond` (possibly later, from another thread).
#pragma once

#include <functional>
#include <string>

namespace quillon::shell {

struct Invocation {
  std::string command;       // the command's name
  std::string window_label;  // the calling page's window label
  std::string body;          // JSON arguments, or raw bytes when `raw`
  bool raw = false;
};

struct InvokeReply {
  bool ok = true;
  std::string json;  // the result, or the error as a JSON string
};

using InvokeResponder = std::function<void(InvokeReply)>;
using InvokeHandler = std::function<void(Invocation, InvokeResponder)>;

}  // namespace quillon::shell

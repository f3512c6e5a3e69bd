// JsonText: JSON text that a module has written itself (with its own member
// order), handed on unchanged, e.g. as a command's reply.
#pragma once

#include <string>

namespace quillon::core {

struct JsonText {
  std::string text;
};

}  // namespace quillon::core

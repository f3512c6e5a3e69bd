// Typing text as Unicode keyboard events: UTF-16 in chunks of at most 20 code
// units (a surrogate pair is never split), each chunk a marked key down and
// key up of key code 0 with no flags and no delay. Any thread.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace quillon::platform::macos {

inline constexpr size_t kTypeChunkUnits = 20;

core::Status type_text_unicode(std::string_view utf8);
// type_text_unicode inside a raised synthetic-input state.
core::Status type_text_marked(std::string_view utf8);
// Thread body used by the input pipeline.
void type_text_thread_body(std::string text);

}  // namespace quillon::platform::macos

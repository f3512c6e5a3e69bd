// Words aloud: each typed character goes to every window as "words-aloud"
// (the pages read it out), sent from the hook-worker pool. The typing stage
// calls it only while `wordsAloudEnabled` is on. Any thread.
#pragma once

#include <string_view>

namespace quillon::typing_feedback {

void words_aloud_send(std::string_view utf8_char);

}  // namespace quillon::typing_feedback

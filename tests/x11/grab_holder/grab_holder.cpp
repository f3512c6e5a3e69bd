// Holds Space with the key engine and never answers for it: prints "ready"
// once the grab is in place and "frozen" when a Space is waiting for its
// verdict, then blocks, so that a test can kill it while the key is frozen.
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/x11/key_engine.h"

namespace {

using quillon::platform::x11::KeyEngine;
using quillon::platform::x11::KeyEvent;

void say(const char* line) {
  ssize_t r = write(1, line, std::strlen(line));
  (void)r;
}

class StallingSink : public quillon::platform::x11::KeySink {
 public:
  bool key(const KeyEvent& e) override {
    if (e.decides) {
      say("frozen\n");
      for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    return false;
  }
};

}  // namespace

int main() {
  StallingSink sink;
  KeyEngine::Options options;
  options.deadline = std::chrono::minutes(10);  // the key stays frozen until the process dies
  auto engine = KeyEngine::start(options, &sink);
  if (!engine.ok()) {
    say("failed\n");
    return 1;
  }
  (*engine)->set_swallowable({49});
  if (!(*engine)->wait_grabs_applied(std::chrono::seconds(10))) return 1;
  say("ready\n");
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

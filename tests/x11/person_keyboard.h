// The person at the test desktop: a separate X client that types by XTest
// on a schedule, as a person's keyboard would. It is not the engine under
// test and shares nothing with it but the server.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/result.h"

struct xcb_connection_t;

namespace quillon::testing {

struct KeyStep {
  int at_ms = 0;  // from the start of play()
  uint32_t keycode = 0;
  bool down = true;
};

class PersonKeyboard {
 public:
  static core::Result<std::unique_ptr<PersonKeyboard>> open(const std::string& display);
  ~PersonKeyboard();

  // The X keycode of an ASCII character's key on the core keymap's first
  // column (letters, digits, space), or of a keysym.
  uint32_t keycode(char c) const { return keycode_for_keysym(static_cast<uint32_t>(c)); }
  uint32_t keycode_for_keysym(uint32_t keysym) const;

  void key(uint32_t keycode, bool down);
  // Plays the steps in the order of their times; returns after the last
  // one was sent.
  void play(std::vector<KeyStep> steps);
  // Steps for typing `text`, one key every `ms_per_key`, each released
  // halfway to the next.
  std::vector<KeyStep> typing(const std::string& text, int ms_per_key, int start_ms = 0) const;
  // Waits until the server has handled everything sent so far.
  void sync();

 private:
  xcb_connection_t* c_ = nullptr;
  uint8_t min_ = 0;
  uint8_t per_ = 0;
  std::vector<uint32_t> syms_;
};

}  // namespace quillon::testing

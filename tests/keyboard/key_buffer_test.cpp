// The key buffer: the 100-byte window cut at a character boundary, pops of
// whole characters, and the undo of the last word counted in characters.
#include <gtest/gtest.h>

#include "keyboard/expansion_undoer.h"
#include "keyboard/key_buffer.h"
#include "keyboard/remove_last_word_job.h"
#include "support/console_capture.h"

using namespace quillon::keyboard;

namespace {

void push_all(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    size_t len = 1;
    while (i + len < text.size() && (static_cast<unsigned char>(text[i + len]) & 0xC0) == 0x80) ++len;
    key_buffer_push(text.substr(i, len));
    i += len;
  }
}

TEST(KeyBuffer, KeepsTheLastHundredBytesAtACharacterBoundary) {
  struct Case {
    std::string typed;
    std::string expected;
  } cases[] = {
      {std::string(101, 'a'), std::string(100, 'a')},
      // 99 bytes then a 2-byte character: 101 bytes, cut at byte 1.
      {std::string(99, 'b') + "é", std::string(98, 'b') + "é"},
      // Byte (length - 100) is the second byte of "é": the cut moves past it.
      {"é" + std::string(99, 'c'), std::string(99, 'c')},
      {"x" + std::string(50, 'd') + "€" + std::string(49, 'e'), std::string(48, 'd') + "€" + std::string(49, 'e') },
  };
  for (const auto& c : cases) {
    key_buffer_clear();
    push_all(c.typed);
    auto got = key_buffer_read();
    EXPECT_LE(got.size(), kKeyBufferMaxBytes);
    EXPECT_EQ(got, c.expected.substr(c.expected.size() > kKeyBufferMaxBytes ? c.expected.size() - kKeyBufferMaxBytes : 0))
        << c.typed.size();
  }
}

TEST(KeyBuffer, PopRemovesWholeCharactersAndDropLastStaysOnABoundary) {
  key_buffer_clear();
  key_buffer_pop();
  EXPECT_EQ(key_buffer_read(), "");
  push_all("ab€é");
  key_buffer_pop();
  EXPECT_EQ(key_buffer_read(), "ab€");
  key_buffer_pop();
  EXPECT_EQ(key_buffer_read(), "ab");
  push_all("é");
  key_buffer_drop_last(1);  // half a character: the whole character goes
  EXPECT_EQ(key_buffer_read(), "ab");
  key_buffer_drop_last(10);
  EXPECT_EQ(key_buffer_read(), "");
}

TEST(KeyBuffer, UndoOfTheLastWordCountsCharactersWithTrailingWhiteSpace) {
  struct Case {
    std::string buffer;
    uint64_t backspaces;
    std::string kept;
  } cases[] = {
      {"hello world  ", 7, "hello "},
      {"hello wörld ", 6, "hello "},
      {"café", 4, ""},
      {"   ", 3, ""},
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    key_buffer_clear();
    expansion_undoer_deactivate();
    push_all(c.buffer);
    EXPECT_EQ(key_buffer_remove_last_word(false), c.backspaces) << c.buffer;
    EXPECT_EQ(key_buffer_read(), c.kept) << c.buffer;
  }
}

TEST(KeyBuffer, ArmedUndoDeletesTheInsertedCharactersAndClears) {
  key_buffer_clear();
  push_all("abc");
  quillon::testing::ConsoleCapture console;
  expansion_undoer_arm(12);
  EXPECT_EQ(console.out(), "[ExpansionUndoer] Armed: 12 chars to undo\n");
  EXPECT_TRUE(expansion_undoer_armed());
  EXPECT_EQ(key_buffer_remove_last_word(true), 12u);
  EXPECT_FALSE(expansion_undoer_armed());
  EXPECT_EQ(key_buffer_read(), "");
}

TEST(KeyBuffer, UndoLogsLengthsNeverTheTypedText) {
  key_buffer_clear();
  push_all("secret words");
  quillon::testing::ConsoleCapture console;
  key_buffer_remove_last_word(false);
  auto out = console.out();
  EXPECT_EQ(out.find("secret"), std::string::npos) << out;
  EXPECT_EQ(out.find("words"), std::string::npos) << out;
  EXPECT_NE(out.find("[Buffer] remove_last_word: "), std::string::npos) << out;
}

}  // namespace

// The range copy on a fake pasteboard and application: the application's
// own copy first, the recognised words second, the old pasteboard back when
// both fail.
#include <gtest/gtest.h>

#include "highlight/range_copy.h"

namespace quillon::highlight {
namespace {

TEST(JoinWordsTest, ReadingOrderLinesAndSpaces) {
  // "b"'s middle is 8 pixels below "a"'s (same line); "c"'s is 9 below "b"'s (next line).
  const ScopeWord a{"one", 10, 100, 30, 20}, b{"two", 50, 108, 30, 20}, c{"three", 0, 117, 40, 20},
      d{"end ", 60, 140, 30, 20}, e{"x", 100, 140, 10, 20};
  const std::vector<ScopeWord> words = {e, d, c, b, a};
  EXPECT_EQ(join_words_between(a, b, words), "one two");
  // c is left of a but lower: after b, on a new line.
  EXPECT_EQ(join_words_between(a, c, words), "one two\nthree");
  EXPECT_EQ(join_words_between(c, a, words), "one two\nthree");  // either order
  // A word ending in a space gets no second one.
  EXPECT_EQ(join_words_between(d, e, words), "end x");
  EXPECT_EQ(join_words_between(a, a, words), "one");
  EXPECT_EQ(join_words_between(a, ScopeWord{"gone", 1, 1, 1, 1}, words), std::nullopt);
}

struct FakeBoard {
  std::mutex mu;
  clipboard::ClipboardData contents;
  int64_t count = 1;
  bool app_copies = true;
  std::string selection = "keeps every note";
  bool key_posted = false;
  std::vector<std::pair<uint64_t, std::pair<int32_t, int32_t>>> clicks;

  RangeCopyPorts ports() {
    RangeCopyPorts p;
    p.lock = [this] { return std::unique_lock(mu); };
    p.snapshot = [this] { return contents; };
    p.restore = [this](const clipboard::ClipboardData& d) {
      contents = d;
      ++count;
      return core::Status{};
    };
    p.clear = [this] {
      contents = {};
      ++count;
    };
    p.write_text = [this](const std::string& t) {
      contents = {};
      contents.p = t;
      ++count;
      return core::Status{};
    };
    p.read_text = [this] { return contents.p; };
    p.change_count = [this] { return count; };
    p.click = [this](uint64_t flags, int32_t x, int32_t y) {
      clicks.push_back({flags, {x, y}});
      return core::Status{};
    };
    p.begin_input = [] { return std::function<void()>([] {}); };
    p.command_c = [this] {
      key_posted = true;
      if (app_copies) {
        contents = {};
        contents.p = selection;
        ++count;
      }
      return core::Status{};
    };
    p.sleep = [](std::chrono::milliseconds) {};
    return p;
  }
};

const ScopeWord kA{"keeps", 100, 10, 50, 21}, kB{"note", 200, 10, 40, 21};

TEST(RangeCopyTest, TheApplicationsOwnCopyComesFirst) {
  FakeBoard board;
  auto text = range_copy(board.ports(), kA, kB, {kA, kB});
  EXPECT_EQ(text, "keeps every note");
  EXPECT_EQ(board.contents.p, "keeps every note");
  ASSERT_EQ(board.clicks.size(), 2u);
  EXPECT_EQ(board.clicks[0].first, 0u);
  EXPECT_EQ(board.clicks[0].second, std::make_pair(102, 20));
  EXPECT_EQ(board.clicks[1].first, kShiftFlag);
  EXPECT_EQ(board.clicks[1].second, std::make_pair(238, 20));
}

TEST(RangeCopyTest, RecognisedWordsWhenTheApplicationIgnoresCopy) {
  FakeBoard board;
  board.app_copies = false;
  const ScopeWord every{"every", 160, 10, 30, 21};
  auto text = range_copy(board.ports(), kA, kB, {kB, every, kA});
  EXPECT_TRUE(board.key_posted);
  EXPECT_EQ(text, "keeps every note");
  EXPECT_EQ(board.contents.p, "keeps every note");
}

TEST(RangeCopyTest, BothFailingPutsTheWholeOldPasteboardBack) {
  FakeBoard board;
  board.app_copies = false;
  clipboard::PasteboardItem item;
  item.entries.push_back({"public.utf8-plain-text", clipboard::bytes_of("old text")});
  item.entries.push_back({"public.png", clipboard::bytes_of("PNG")});
  board.contents.p = "old text";
  board.contents.raw_items = std::make_shared<std::vector<clipboard::PasteboardItem>>(std::vector{item});
  auto text = range_copy(board.ports(), kA, kB, {kA});  // the end word is gone
  EXPECT_EQ(text, std::nullopt);
  EXPECT_EQ(board.contents.p, "old text");
  ASSERT_TRUE(board.contents.raw_items);
  EXPECT_EQ(board.contents.raw_items->front().entries.size(), 2u);
}

TEST(RangeCopyTest, AnEmptyApplicationCopyFallsBackToWords) {
  FakeBoard board;
  board.selection = "";
  auto text = range_copy(board.ports(), kA, kA, {kA});
  EXPECT_EQ(text, "keeps");
}

}  // namespace
}  // namespace quillon::highlight

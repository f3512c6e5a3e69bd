#include <gtest/gtest.h>

#include "clipboard/clipboard_preview.h"

namespace quillon::clipboard {
namespace {

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(ClipboardPreview, Cases) {
  struct Case {
    ClipboardData data;
    std::string want;
  } cases[] = {
      {{.p = "hello", .h = "<b>hello</b>"}, "hello"},
      {{.p = repeat("a", 100)}, repeat("a", 100)},
      {{.p = repeat("a", 150)}, repeat("a", 100) + "..."},
      // 60 two-byte characters are shown whole, never marked as cut.
      {{.p = repeat("é", 60)}, repeat("é", 60)},
      {{.p = repeat("é", 101)}, repeat("é", 100) + "..."},
      {{.h = "<i>x</i>"}, "[Rich text content]"},
      {{.image = "iVBORw0KGgo="}, "[Image content]"},
      {{}, "[Empty]"},
  };
  for (const auto& c : cases) EXPECT_EQ(clipboard_preview_text(c.data), c.want);
}

}  // namespace
}  // namespace quillon::clipboard

#include <gtest/gtest.h>

#include "ocr/cloud_cleanup.h"

namespace quillon::ocr {
namespace {

TEST(CloudCleanup, Table) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"  HELLO WORLD . THIS IS A TEST  ", "Hello world. This is a test."},
      {"mixed Case line", "Mixed Case line."},
      {"Done!", "Done!"},
      {"", ""},
      {"   \n \t \n", ""},
      // One line per closing mark: the space before it goes.
      {"wait .", "Wait."},
      {"one , two", "One, two."},
      {"note : here", "Note: here."},
      {"Dear Sir :", "Dear Sir:"},
      {"a ; b", "A; b."},
      {"first ;", "First;"},
      {"stop !", "Stop!"},
      {"why ?", "Why?"},
      // Lines are trimmed, squeezed, and empty ones dropped.
      {"first\tline\n\n   second   line  ", "First line.\nSecond line."},
      // Shouting (more than 80 % capitals) goes to sentence case, after each sentence end.
      {"WARNING! KEEP OUT? YES", "Warning! Keep out? Yes."},
      // 80 % exactly is not shouting.
      {"ABCDe", "ABCDe."},
      // Accented capitals count as letters.
      {"ÉCOLE FERMÉE", "École fermée."},
      // A line that starts with a digit keeps it; its first letter is raised.
      {"3 apples", "3 Apples."},
      // A line without letters still gets its closing mark.
      {"12 34", "12 34."},
  };
  for (const auto& c : cases) EXPECT_EQ(ocr_cloud_text_cleanup(c.in), c.out) << "input: " << c.in;
}

}  // namespace
}  // namespace quillon::ocr

// The checks of text from outside: one cap on names counted in characters,
// and paths without control characters; and a search for a free name that
// ends.
#include <gtest/gtest.h>

#include "core/input_text.h"
#include "support/forwarding_env.h"

namespace quillon::core {
namespace {

TEST(InputText, NamesHaveOneCapCountedInCharacters) {
  const std::string full(kMaxNameChars, 'a');
  // Two bytes a character: twice the bytes, still at the cap.
  std::string accented;
  for (size_t i = 0; i < kMaxNameChars; ++i) accented += "\xC3\xA9";
  EXPECT_TRUE(check_name_length("name", full).ok());
  EXPECT_TRUE(check_name_length("name", accented).ok());
  EXPECT_EQ(check_name_length("label", full + "a").error(), "label is too long: 4097 characters, at most 4096");
  EXPECT_EQ(check_name_length("label", accented + "\xC3\xA9").error(),
            "label is too long: 4097 characters, at most 4096");
}

TEST(InputText, LargeTextsHaveOneCapInBytes) {
  EXPECT_TRUE(check_text_size("the text", kMaxTextBytes).ok());
  EXPECT_EQ(check_text_size("The file", kMaxTextBytes + 1).error(),
            "The file is too large: 16777217 bytes, at most 16 MiB");
}

TEST(InputText, PathsRefuseEveryControlCharacter) {
  const struct {
    std::string path;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {"/home/dana/Notes export", nullptr},
      {"C:\\Users\\dana\\Área de trabajo", nullptr},
      {"relative/ünïcode/文件", nullptr},
      {std::string("/tmp/a\0b", 8), "the path holds a control character (U+0000)"},
      {"/tmp/a\nb", "the path holds a control character (U+000A)"},
      {"/tmp/\x1f", "the path holds a control character (U+001F)"},
      {"/tmp/a\x7f", "the path holds a control character (U+007F)"},
      {"/tmp/\xC2\x85", "the path holds a control character (U+0085)"},
      {"/tmp/\xC2\xA0nbsp", nullptr},
      {std::string(kMaxNameChars + 1, 'p'), "the path is too long: 4097 characters, at most 4096"},
  };
  for (const auto& c : cases) {
    auto st = check_path_text("the path", c.path);
    if (!c.error) {
      EXPECT_TRUE(st.ok()) << c.path << ": " << st.error();
    } else {
      ASSERT_FALSE(st.ok()) << c.path;
      EXPECT_EQ(st.error(), c.error);
    }
  }
}

// A folder that answers every name as present (as a path cut short by a NUL
// can) ends the search for a name to set a bad file aside with an error.
TEST(InputText, SettingAsideEndsWhenEveryNameIsTaken) {
  class AllTaken final : public quillon::testing::ForwardingEnv {
    Result<FileInfo> stat(const Path&) override {
      FileInfo info;
      info.exists = true;
      return info;
    }
  };
  AllTaken env;
  auto r = env.set_aside("/nowhere/store.json");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "no free name to set /nowhere/store.json aside");
}

}  // namespace
}  // namespace quillon::core

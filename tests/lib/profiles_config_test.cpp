// The legacy profiles.json reader of the start-up migration: both forms,
// and the files it refuses with their exact texts.
#include <gtest/gtest.h>

#include "lib/profiles_config.h"

namespace quillon::lib {
namespace {

TEST(ProfilesConfig, ObjectAndArrayFormsRead) {
  struct Case {
    const char* text;
    std::vector<std::string> profiles;
    std::optional<std::string> current;
  } cases[] = {
      {R"({"profiles":["work","home"],"currentProfile":"work","other":1})", {"work", "home"}, "work"},
      {R"({"profiles":["work","home"]})", {"work", "home"}, std::nullopt},
      {R"({"profiles":[],"currentProfile":null})", {}, std::nullopt},
      {R"([["work","home"],"home"])", {"work", "home"}, "home"},
  };
  for (const auto& c : cases) {
    auto r = profiles_config_from_json_bytes(c.text);
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.error();
    EXPECT_EQ(r->profiles, c.profiles) << c.text;
    EXPECT_EQ(r->currentProfile, c.current) << c.text;
  }
}

TEST(ProfilesConfig, FilesWithoutProfilesFailToRead) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"currentProfile":"work"})", "missing field `profiles` at line 1 column 25"},
      {R"({"profiles":"work"})", "invalid type: string \"work\", expected a sequence at line 1 column 18"},
      {R"("work")", "invalid type: string \"work\", expected struct ProfilesConfig at line 1 column 6"},
      {"{", "EOF while parsing an object at line 1 column 1"},
  };
  for (const auto& c : cases) {
    auto r = profiles_config_from_json_bytes(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace quillon::lib

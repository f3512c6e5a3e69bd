// Tags, the picker's height and the display names, as pure rules.
#include <gtest/gtest.h>

#include "window_picker/picker.h"
#include "window_picker/running_windows.h"

using namespace quillon::window_picker;

namespace {

TEST(Tags, TheLetterComesFromTheBindingElseTheNameWithoutI) {
  const auto bindings = window_picker_bindings(
      {{"Safari", "b"}, {"Mail", "ibis"}, {"Notes", "9"}, {"Empty", ""}, {"Term", "Zed"}});
  EXPECT_EQ(bindings, (std::map<std::string, char>{{"safari", 'B'}, {"term", 'Z'}}));
  struct Case {
    const char* exe;
    const char* name;
    std::optional<char> letter;
  } cases[] = {
      {"SAFARI", "Safari", 'B'},   // the binding, whatever the executable's case
      {"ibis", "Ibis", 'B'},       // I is never a tag
      {"iina", "iina", 'N'},
      {"mail", "Mail", 'M'},       // its binding value started with i
      {"notes", "Notes", 'N'},     // a binding value starting with a digit binds nothing
      {"x", "1Password", '1'},     // a digit before any letter
      {"x", "\xe6\x97\xa5\xe6\x9c\xac", std::nullopt},  // no usable character: not offered
      {"x", "--", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(window_picker_tag_letter(c.exe, c.name, bindings), c.letter) << c.name;
}

std::vector<std::string> tags(const std::vector<WindowPickerEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.tag);
  return out;
}

PickerCandidate cand(char letter, int64_t window) { return {"n", "t", std::nullopt, window, letter, false}; }

TEST(Tags, SinglesFirstThenGroupsOfAtMostNine) {
  std::vector<PickerCandidate> list{cand('S', 1), cand('M', 2), cand('S', 3), cand('B', 4), cand('1', 5)};
  auto entries = window_picker_assign_tags(list);
  EXPECT_EQ(tags(entries), (std::vector<std::string>{"1", "B", "M", "S1", "S2"}));
  EXPECT_EQ(entries[3].window, 1);
  EXPECT_EQ(entries[4].window, 3);

  std::vector<PickerCandidate> eleven;
  for (int i = 0; i < 11; ++i) eleven.push_back(cand('X', 100 + i));
  ::testing::internal::CaptureStdout();
  auto xs = window_picker_assign_tags(eleven);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "[WindowPicker] 'X' group has 11 windows; only first 9 are reachable\n");
  ASSERT_EQ(xs.size(), 9u);
  EXPECT_EQ(xs.front().tag, "X1");
  EXPECT_EQ(xs.back().tag, "X9");
  EXPECT_EQ(xs.back().window, 108);
}

TEST(Height, TwoColumnsClampedTo200And720) {
  struct Case {
    size_t n;
    double h;
  } cases[] = {{0, 200}, {1, 200}, {2, 200}, {3, 209}, {4, 209}, {6, 250}, {20, 537}, {40, 720}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(picker_window_height(c.n), c.h) << c.n;
}

TEST(DisplayName, BundleThenTitleThenExecutable) {
  struct Case {
    RunningWindowInfo info;
    const char* name;
  } cases[] = {
      {{"Safari", "/Applications/Safari.app/Contents/MacOS/Safari", "Apple", 1}, "Safari"},
      {{"code", "/usr/bin/code", " main.cpp \u2014 Project - Editor ", 1}, "Project - Editor"},
      {{"code", "", "notes - Draft", 1}, "Draft"},
      {{"code", "", "  Plain  ", 1}, "Plain"},
      {{"C:\\Tools\\\xc3\xa9" "diteur.exe", "", "", 1}, "\xc3\x89" "diteur"},
      {{"", "", "", 1}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(running_window_display_name(c.info), c.name) << c.info.window_title;
}

}  // namespace

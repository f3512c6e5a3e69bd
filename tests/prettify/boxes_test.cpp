// The saved boxes: the file's form, the order of the list, the exact match
// of a clear, an unreadable file set aside with one warning, and a clear
// whose save fails.
#include <gtest/gtest.h>

#include <cerrno>

#include "../platform_macos/desktop_session_log.h"
#include "core/env.h"
#include "prettify/prettify_boxes.h"
#include "support/fault_env.h"
#include "support/temp_dir.h"

namespace quillon::prettify {
namespace {

namespace fs = std::filesystem;

std::string box(const std::string& exe, const std::string& cls, uint64_t updated, const std::string& extra = "") {
  return R"({"exe":")" + exe + R"(","class":")" + cls + R"(","dx":1,"dy":-2,"w":300,"h":40,"dpi":96,"updatedMs":)" +
         std::to_string(updated) + extra + "}";
}

class BoxesTest : public ::testing::Test {
 protected:
  fs::path file() const {
    return log_.dir() / kBoxesFile;
  }
  void write(const std::string& text) {
    fs::create_directories(file().parent_path());
    ASSERT_TRUE(core::env().write_file_atomic(file(), text));
  }
  std::string read() const {
    auto t = core::env().read_file(file());
    return t ? *t : std::string();
  }
  bool set_aside() const {
    for (const auto& e : fs::directory_iterator(file().parent_path()))
      if (e.path().filename().string().starts_with(std::string(kBoxesFile) + ".invalid-")) return true;
    return false;
  }
  quillon::testing::SessionLogCapture log_;
};

TEST_F(BoxesTest, TheFileFormReadsAndWritesAsDescribed) {
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    size_t boxes;
  };
  const Case cases[] = {
      {"version only", R"({"version": 1})", true, 0},
      {"abs null and no titleSig", R"({"version":1,"boxes":[)" + box("a", "b", 1, R"(,"abs":null)") + "]}", true, 1},
      {"unknown keys skipped", R"({"version":1,"x":2,"boxes":[)" + box("a", "b", 1, R"(,"y":3)") + "]}", true, 1},
      {"version 2", R"({"version":2,"boxes":[]})", false, 0},
      {"no version", R"({"boxes":[]})", false, 0},
      {"a key twice", R"({"version":1,"boxes":[)" + box("a", "b", 1, R"(,"exe":"c")") + "]}", false, 0},
      {"abs of three", R"({"version":1,"boxes":[)" + box("a", "b", 1, R"(,"abs":[1,2,3])") + "]}", false, 0},
      {"not JSON", "{ nope", false, 0},
  };
  for (const auto& c : cases) {
    auto f = box_file_parse(c.text);
    EXPECT_EQ(f.ok(), c.ok) << c.name << ": " << (f ? "" : f.error());
    if (f) {
      EXPECT_EQ(f->boxes.size(), c.boxes) << c.name;
    }
  }
  BoxFile f;
  SavedBox b;
  b.exe = "Word";
  b.cls = "Doc";
  b.w = 3;
  b.abs = std::vector<int32_t>{1, 2, 3, 4};
  f.boxes = {b};
  EXPECT_EQ(box_file_text(f), "{\n  \"version\": 1,\n  \"boxes\": [\n    {\n      \"exe\": \"Word\",\n"
                              "      \"class\": \"Doc\",\n      \"dx\": 0,\n      \"dy\": 0,\n      \"w\": 3,\n"
                              "      \"h\": 0,\n      \"dpi\": 0,\n      \"updatedMs\": 0,\n      \"abs\": [\n"
                              "        1,\n        2,\n        3,\n        4\n      ]\n    }\n  ]\n}");
  EXPECT_EQ(saved_box_json(b).dump(),
            R"({"exe":"Word","class":"Doc","dx":0,"dy":0,"w":3,"h":0,"dpi":0,"updatedMs":0,"abs":[1,2,3,4]})");
}

TEST_F(BoxesTest, TheListIsNewestFirstAndAClearMatchesExactly) {
  BoxStore store;
  EXPECT_TRUE(store.list().empty());
  auto none = store.clear("Word", "Doc");
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(*none);
  EXPECT_FALSE(core::env().exists(file())) << "a clear that removes nothing writes nothing";

  write(R"({"version":1,"boxes":[)" + box("A", "k", 5) + "," + box("B", "k", 9) + "," + box("C", "k", 9) + "," +
        box("A", "k", 3) + "," + box("A", "other", 7) + "]}");
  store.reset();
  std::string order;
  for (const auto& b : store.list()) order += b.exe + std::to_string(b.updatedMs) + " ";
  EXPECT_EQ(order, "B9 C9 A7 A5 A3 ");

  auto lower = store.clear("a", "k");
  ASSERT_TRUE(lower.ok());
  EXPECT_FALSE(*lower) << "the executable name compares with its letter case";
  auto both = store.clear("A", "k");
  ASSERT_TRUE(both.ok());
  EXPECT_TRUE(*both);
  EXPECT_EQ(log_.count("prettify", "box cleared: exe=A class=k"), 1);
  auto left = box_file_parse(read());
  ASSERT_TRUE(left.ok());
  ASSERT_EQ(left->boxes.size(), 3u) << "every box of that exe and class goes, no other";
  EXPECT_EQ(left->boxes[2].cls, "other");
}

TEST_F(BoxesTest, AnUnreadableFileIsSetAsideWithOneWarningPerRun) {
  BoxStore store;
  write(R"({"version":2,"boxes":[]})");
  EXPECT_TRUE(store.list().empty());
  EXPECT_TRUE(set_aside());
  write("{ not json");
  store.reset();
  EXPECT_TRUE(store.list().empty());
  EXPECT_EQ(log_.count("prettify", "saved boxes file unreadable \u2014 starting empty"), 1);
}

TEST_F(BoxesTest, AClearWhoseSaveFailsAnswersTheErrorAndKeepsTheBox) {
  write(R"({"version":1,"boxes":[)" + box("Word", "Doc", 1) + "]}");
  const std::string before = read();
  auto env_before = core::env_shared();
  auto env = std::make_shared<quillon::testing::FaultEnv>();
  core::set_env(env);
  env->arm();
  env->fail_nth(quillon::testing::FaultOp::Rename, 1, EACCES);
  BoxStore store;
  auto cleared = store.clear("Word", "Doc");
  core::set_env(env_before);
  EXPECT_FALSE(cleared.ok());
  EXPECT_EQ(read(), before);
  ASSERT_EQ(store.list().size(), 1u) << "the store keeps what the file holds";
  EXPECT_NE(log_.text().find("[prettify] saved boxes write failed: "), std::string::npos);
}

}  // namespace
}  // namespace quillon::prettify

#include "sync/tombstones.h"

#include <algorithm>
#include <cerrno>
#include <thread>

#include "core/env.h"
#include "support/fault_env.h"
#include "sync/sync_fixture.h"

namespace quillon::sync {
namespace {

using namespace std::chrono;
using quillon::testing::read_file;
using quillon::testing::write_file;

class TombstoneFile : public SyncDataTest {
 protected:
  std::filesystem::path path() const { return folder() / "tombstones.json"; }
  std::vector<Tombstone> on_disk() const {
    auto list = tombstones_from_json_str(read_file(path()));
    EXPECT_TRUE(list) << list.error();
    return list ? *list : std::vector<Tombstone>{};
  }
};

TEST_F(TombstoneFile, RecordingAnIdAgainKeepsOneWithTheLaterTimeAndKind) {
  ASSERT_TRUE(tombstone_record("a", "Snippets"));
  ASSERT_TRUE(tombstone_record("b", "Chords"));
  clock_->advance(milliseconds(1500));
  ASSERT_TRUE(tombstone_record("a", "Templates"));
  EXPECT_EQ(on_disk(), (std::vector<Tombstone>{{"b", "2025-12-06T05:46:40+00:00", "Chords"},
                                               {"a", "2025-12-06T05:46:41.500+00:00", "Templates"}}));
  EXPECT_EQ(read_file(path()),
            "{\n  \"tombstones\": [\n    {\n      \"id\": \"b\",\n      \"deletedAt\": "
            "\"2025-12-06T05:46:40+00:00\",\n      \"fileType\": \"Chords\"\n    },\n    {\n      \"id\": \"a\",\n"
            "      \"deletedAt\": \"2025-12-06T05:46:41.500+00:00\",\n      \"fileType\": \"Templates\"\n    }\n  ]\n}");
}

TEST_F(TombstoneFile, SeveralIdsAreRecordedTogetherInTheirOrderEachOnce) {
  ASSERT_TRUE(tombstone_record("a", "Snippets"));
  ASSERT_TRUE(tombstone_record("b", "Snippets"));
  clock_->advance(milliseconds(1500));
  ASSERT_TRUE(tombstones_record({"c", "a", "c", "system:highlight-mode"}, "Papers"));
  EXPECT_EQ(on_disk(), (std::vector<Tombstone>{{"b", "2025-12-06T05:46:40+00:00", "Snippets"},
                                               {"c", "2025-12-06T05:46:41.500+00:00", "Papers"},
                                               {"a", "2025-12-06T05:46:41.500+00:00", "Papers"}}));
  EXPECT_EQ(log_count("WARN", "sync", "refusing to record tombstone for protected system chord system:highlight-mode"), 1);
  // An empty list does not even read the file (a read would set this aside).
  write_file(path(), "{broken");
  ASSERT_TRUE(tombstones_record({}, "Papers"));
  EXPECT_TRUE(set_aside("tombstones.json").empty());
}

TEST_F(TombstoneFile, ProtectedSystemChordsNeverKeepATombstone) {
  write_file(path(), R"({"tombstones": [["system:highlight-mode", "t", "Chords"], ["x", "t", "Chords"]]})");
  EXPECT_EQ(load_tombstones(), (std::vector<Tombstone>{{"x", "t", "Chords"}}));
  EXPECT_NE(read_file(path()).find("system:highlight-mode"), std::string::npos) << "a load does not rewrite";

  for (auto id : kProtectedSystemChords) {
    ASSERT_TRUE(tombstone_record(id, "Chords"));
    EXPECT_EQ(log_count("WARN", "sync", "refusing to record tombstone for protected system chord " + std::string(id)),
              1);
  }
  EXPECT_EQ(on_disk(), (std::vector<Tombstone>{{"x", "t", "Chords"}}));
  EXPECT_FALSE(is_protected_system_chord("System:madness-toggle"));
  EXPECT_FALSE(is_protected_system_chord("system:madness-toggle "));
}

TEST_F(TombstoneFile, ForgetWritesOnlyWhenItRemovedSomething) {
  // An unreadable file shows whether a call read it: a read sets it aside.
  write_file(path(), "{broken");
  ASSERT_TRUE(tombstones_forget({}));
  EXPECT_TRUE(set_aside("tombstones.json").empty());

  std::filesystem::remove(path());
  ASSERT_TRUE(tombstones_forget({"nobody"}));
  EXPECT_FALSE(std::filesystem::exists(path()));

  ASSERT_TRUE(tombstone_record("a", "Snippets"));
  ASSERT_TRUE(tombstone_record("b", "Snippets"));
  ASSERT_TRUE(tombstone_record("c", "Snippets"));
  ASSERT_TRUE(tombstones_forget({"a", "c", "zzz"}));
  ASSERT_EQ(on_disk().size(), 1u);
  EXPECT_EQ(on_disk()[0].id, "b");
}

TEST_F(TombstoneFile, UnreadableFileIsSetAsideAndTheNextRecordStartsAfresh) {
  const char* bad[] = {
      R"({"tombstones": [{"id": "a", "deletedAt": "t"}]})",  // no fileType
      R"({"tombstones": [], "tombstones": []})",
      R"({"other": []})",
      "not json",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    for (auto& e : std::filesystem::directory_iterator(folder()))
      if (e.path().filename().string().starts_with("tombstones")) std::filesystem::remove(e.path());
    write_file(path(), text);
    EXPECT_TRUE(load_tombstones().empty());
    EXPECT_EQ(set_aside("tombstones.json"), std::vector<std::string>{text});
    ASSERT_TRUE(tombstone_record("n", "Notes"));
    EXPECT_EQ(on_disk().size(), 1u);
  }
}

// Neither a folder in place of the file nor a write that cannot land may
// drop a tombstone silently: the folder is set aside and the record lands;
// a failed write is the caller's error and an ERROR line.
TEST_F(TombstoneFile, AFolderInPlaceOfTheFileIsSetAsideAndAFailedWriteIsLogged) {
  std::filesystem::create_directories(path());
  write_file(path() / "inside", "kept");
  ASSERT_TRUE(tombstone_record("n", "Notes"));
  EXPECT_EQ(on_disk().size(), 1u);
  bool aside = false;
  for (auto& e : std::filesystem::directory_iterator(folder()))
    if (e.path().filename().string().starts_with("tombstones.json.invalid-"))
      aside = read_file(e.path() / "inside") == "kept";
  EXPECT_TRUE(aside) << "the folder is kept beside, with what it held";

  auto faults = std::make_shared<quillon::testing::FaultEnv>();
  auto env_before = core::env_shared();
  core::set_env(faults);
  faults->fail_nth(quillon::testing::FaultOp::Write, 1, ENOSPC);
  auto st = tombstone_record("m", "Notes");
  core::set_env(env_before);
  ASSERT_FALSE(st);
  EXPECT_EQ(on_disk().size(), 1u);
  const std::string log = read_file(*app::session_log_path());
  EXPECT_NE(log.find("ERROR"), std::string::npos);
  EXPECT_NE(log.find("[sync] Failed to write tombstones: "), std::string::npos) << log;
}

TEST(TombstoneMerge, NewerCloudTimeWinsByBytesAndProtectedIdsAreDropped) {
  struct Case {
    const char* name;
    std::vector<Tombstone> local, cloud, want;
  } cases[] = {
      {"cloud a day later", {{"a", "2025-01-01T00:00:00+00:00", "Snippets"}},
       {{"a", "2025-01-02T00:00:00+00:00", "Templates"}}, {{"a", "2025-01-02T00:00:00+00:00", "Templates"}}},
      {"local later", {{"a", "2025-01-02T00:00:00+00:00", "Snippets"}},
       {{"a", "2025-01-01T00:00:00+00:00", "Templates"}}, {{"a", "2025-01-02T00:00:00+00:00", "Snippets"}}},
      {"equal keeps local", {{"a", "T", "Snippets"}}, {{"a", "T", "Templates"}}, {{"a", "T", "Snippets"}}},
      {"fraction sorts after whole second", {{"a", "2025-01-01T00:00:00+00:00", "L"}},
       {{"a", "2025-01-01T00:00:00.001+00:00", "C"}}, {{"a", "2025-01-01T00:00:00.001+00:00", "C"}}},
      {"last local duplicate stays, cloud adds", {{"a", "1", "L1"}, {"a", "0", "L2"}},
       {{"b", "5", "C"}, {"system:mouse-gestures", "9", "Chords"}}, {{"a", "0", "L2"}, {"b", "5", "C"}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto local = c.local;
    tombstones_merge(local, c.cloud);
    std::sort(local.begin(), local.end(), [](auto& x, auto& y) { return x.id < y.id; });
    EXPECT_EQ(local, c.want);
  }
}

TEST_F(TombstoneFile, MergeLogsTheProtectedPurge) {
  std::vector<Tombstone> local;
  tombstones_merge(local, {{"system:mouse-gestures", "t", "Chords"}, {"system:power-user-nav", "t", "Chords"}});
  EXPECT_TRUE(local.empty());
  EXPECT_EQ(log_count("WARN", "sync", "tombstone merge: purged 2 protected system chord tombstone(s)"), 1);
}

TEST_F(TombstoneFile, ConcurrentRecordsAndForgetsLoseNothing) {
  constexpr int kThreads = 8, kEach = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) {
        const std::string id = "t" + std::to_string(t) + "-" + std::to_string(i);
        (void)tombstone_record(id, "Snippets");
        (void)tombstone_record("gone-" + id, "Snippets");
        (void)tombstones_forget({"gone-" + id});
      }
    });
  for (auto& th : threads) th.join();
  auto list = load_tombstones();
  EXPECT_EQ(list.size(), size_t{kThreads * kEach});
  EXPECT_TRUE(std::none_of(list.begin(), list.end(), [](auto& t) { return t.id.starts_with("gone-"); }));
}

}  // namespace
}  // namespace quillon::sync

#include <atomic>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "settings/settings_read.h"
#include "settings/store/settings_store.h"
#include "store_fixture.h"
#include "support/forwarding_env.h"

namespace quillon::settings {
namespace {

using testing::StoreTest;
using namespace std::chrono;

TEST_F(StoreTest, CommitForcesThreeKeysOffStampsAndReplacesBothCopies) {
  auto before = settings_snapshot();
  ASSERT_TRUE(before);
  Settings s = *settings_current();
  s.rememberEnabled = s.wordsAloudEnabled = s.autoPrettifyEnabled = true;
  s.settingsUpdatedAt = "caller's own stamp";
  s.triggerDelay = 321;
  clock_->advance(milliseconds(250));

  auto committed = settings_commit(s);
  ASSERT_TRUE(committed) << committed.error();
  EXPECT_FALSE(committed->rememberEnabled);
  EXPECT_FALSE(committed->wordsAloudEnabled);
  EXPECT_FALSE(committed->autoPrettifyEnabled);
  EXPECT_EQ(committed->settingsUpdatedAt, "2025-12-06T05:46:40.250+00:00");

  EXPECT_EQ(*settings_current(), *committed);
  EXPECT_EQ(**settings_snapshot(), *committed);
  EXPECT_EQ((*before)->triggerDelay, 100u) << "a reference taken before keeps the old record";

  auto on_disk = settings_from_json_bytes(read("settings.json"));
  ASSERT_TRUE(on_disk) << on_disk.error();
  EXPECT_EQ(on_disk->triggerDelay, 321u);
  EXPECT_FALSE(on_disk->rememberEnabled);
  EXPECT_EQ(on_disk->settingsUpdatedAt, committed->settingsUpdatedAt);
}

TEST_F(StoreTest, OneLoadFillsCacheAndSnapshotWithTheSameMigratedRecord) {
  // M1 makes a profile with a new random id: both copies must hold the same one.
  write("settings.json", R"({"empoweredAltMappings": {"a": "b"}})");
  auto current = settings_current();
  auto snap = settings_snapshot();
  ASSERT_TRUE(current && snap);
  ASSERT_EQ(current->empoweredAltProfiles.size(), 1u);
  EXPECT_EQ(*current, **snap);
  EXPECT_EQ(current->empoweredAltActiveProfileId, current->empoweredAltProfiles[0].id);
}

TEST_F(StoreTest, ConcurrentCommitsLeaveTheFileOfTheLastCommit) {
  (void)settings_current();
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < 6; ++t)
    threads.emplace_back([t] {
      for (uint32_t i = 0; i < 8; ++i) {
        auto s = *settings_current();
        s.triggerDelay = 1000 * (t + 1) + i;
        s.maxSuggestions = t;
        ASSERT_TRUE(settings_commit(s));
      }
    });
  for (auto& th : threads) th.join();

  auto last = *settings_current();
  EXPECT_EQ(**settings_snapshot(), last);
  auto on_disk = settings_from_json_bytes(read("settings.json"));
  ASSERT_TRUE(on_disk) << on_disk.error();
  EXPECT_EQ(on_disk->triggerDelay, last.triggerDelay);
  EXPECT_EQ(on_disk->maxSuggestions, last.maxSuggestions);
  EXPECT_EQ(last.triggerDelay % 1000, 7u) << "each thread's last commit ends with i == 7";
}

TEST_F(StoreTest, FailedWriteAnswersSaveErrorAndKeepsTheNewRecordInMemory) {
  (void)settings_current();
  std::filesystem::create_directories(file("settings.json") / "blocker");  // cannot be replaced
  auto s = *settings_current();
  s.triggerDelay = 77;
  auto r = settings_commit(s);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Save error: ")) << r.error();
  EXPECT_EQ(settings_current()->triggerDelay, 77u);
  EXPECT_EQ((*settings_snapshot())->triggerDelay, 77u);
}

TEST_F(StoreTest, ReloadReplacesBothCopiesAndFailsWithoutChangingThem) {
  auto s = *settings_current();
  s.triggerDelay = 5;
  ASSERT_TRUE(settings_commit(s));

  auto text = read("settings.json");
  auto j = nlohmann::json::parse(text);
  j["triggerDelay"] = 9;
  write("settings.json", j.dump());
  ASSERT_TRUE(settings_reload());
  EXPECT_EQ(settings_current()->triggerDelay, 9u);
  EXPECT_EQ((*settings_snapshot())->triggerDelay, 9u);

  write("settings.json", "{");
  auto r = settings_reload();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Failed to reload settings: ")) << r.error();
  EXPECT_EQ(settings_current()->triggerDelay, 9u);
}

TEST_F(StoreTest, EveryChangeOfTheRecordInForceIsAnnouncedOnceWithIt) {
  std::vector<uint64_t> announced;  // triggerDelay of each announced record
  SettingsReactions r;
  r.announce_change = [&](const Settings& now) {
    announced.push_back(now.triggerDelay);
    // Announced outside the store's locks: a listener may read the record.
    EXPECT_EQ(settings_current()->triggerDelay, now.triggerDelay);
  };
  settings_reactions_set(r);

  auto s = *settings_current();
  s.triggerDelay = 11;
  ASSERT_TRUE(settings_commit(s));
  s.triggerDelay = 12;
  ASSERT_TRUE(settings_commit(s, CommitNotice::Silent));  // its caller announces it
  ASSERT_TRUE(settings_commit_if([](Settings& x) {
    x.triggerDelay = 13;
    return true;
  }));
  ASSERT_TRUE(settings_commit_if([](Settings&) { return false; }));  // nothing written
  auto j = nlohmann::json::parse(read("settings.json"));
  j["triggerDelay"] = 14;
  write("settings.json", j.dump());
  ASSERT_TRUE(settings_reload());
  write("settings.json", "{");
  ASSERT_FALSE(settings_reload());  // nothing replaced
  std::filesystem::remove(file("settings.json"));
  std::filesystem::create_directories(file("settings.json") / "blocker");
  s = *settings_current();
  s.triggerDelay = 15;
  ASSERT_FALSE(settings_commit(s));  // the save fails, the copies hold it
  EXPECT_EQ(announced, (std::vector<uint64_t>{11, 13, 14, 15}));
}

// Reads settings.json whole and, once armed, runs `after_read` before handing
// the content over: a save that lands between a reload's read and its swap.
class AfterReadEnv final : public quillon::testing::ForwardingEnv {
 public:
  std::atomic<bool> armed{false};
  std::function<void()> after_read;

  core::Result<std::unique_ptr<core::ReadableFile>> open_readable(const core::Path& p) override {
    if (p.filename() != "settings.json" || !armed.exchange(false)) return ForwardingEnv::open_readable(p);
    auto text = base().read_file(p);
    if (!text) return std::move(text).take_error();
    after_read();
    struct Text final : core::ReadableFile {
      std::string text;
      size_t at = 0;
      core::Result<size_t> read(char* buf, size_t n) override {
        const size_t k = std::min(n, text.size() - at);
        std::copy_n(text.data() + at, k, buf);
        at += k;
        return k;
      }
    };
    auto f = std::make_unique<Text>();
    f->text = std::move(*text);
    return std::unique_ptr<core::ReadableFile>(std::move(f));
  }
};

TEST_F(StoreTest, ACommitDuringAReloadLeavesMemoryAndFileAlike) {
  auto s = *settings_current();
  s.triggerDelay = 5;
  ASSERT_TRUE(settings_commit(s));

  auto env = std::make_shared<AfterReadEnv>();
  core::ScopedEnv scoped(env);
  std::thread committer;
  env->after_read = [&] {
    std::promise<void> done;
    auto finished = done.get_future();
    committer = std::thread([&, done = std::move(done)]() mutable {
      auto c = *settings_current();
      c.triggerDelay = 777;
      EXPECT_TRUE(settings_commit(c));
      done.set_value();
    });
    // A reload that holds the store meanwhile keeps the commit waiting; one
    // that does not lets it finish here and then swaps in the older file.
    (void)finished.wait_for(milliseconds(500));
  };
  env->armed = true;
  ASSERT_TRUE(settings_reload());
  committer.join();

  EXPECT_EQ(settings_current()->triggerDelay, 777u);
  EXPECT_EQ((*settings_snapshot())->triggerDelay, 777u);
  EXPECT_EQ(settings_from_json_bytes(read("settings.json"))->triggerDelay, 777u);
}

TEST_F(StoreTest, StatisticsUpdateSavesTheCachedRecordWithoutStamping) {
  auto s = *settings_current();
  s.triggerDelay = 42;
  auto committed = settings_commit(s);
  ASSERT_TRUE(committed);
  clock_->advance(seconds(5));
  ASSERT_TRUE(settings_update_statistics([](Settings& cached) { cached.maxSuggestions = 9; }));
  auto now = *settings_current();
  EXPECT_EQ(now.maxSuggestions, 9u);
  EXPECT_EQ(now.triggerDelay, 42u) << "the cached record, not a stale copy, was changed";
  EXPECT_EQ(now.settingsUpdatedAt, committed->settingsUpdatedAt);
  EXPECT_EQ((*settings_snapshot())->maxSuggestions, 9u);
  EXPECT_EQ(settings_from_json_bytes(read("settings.json"))->maxSuggestions, 9u);
}

}  // namespace
}  // namespace quillon::settings

// The push of files against a real receiver, the two joined by an in-memory
// session: one folder arrives as "<folder>.zip" (read back with libzip, its
// symbolic link left out), two files as two Offers, a folder with a file
// under a time-stamped name; and the failures as a table of the feedback
// each gives (old peer build, no session, nothing to send, over the limit,
// a busy receiver, a link lost mid-transfer, a file that grows, a second
// push), plus the 60 s wait for a Result on the manual clock.
#include <gtest/gtest.h>

#include <zip.h>

#include <algorithm>
#include <mutex>
#include <regex>
#include <thread>

#include "core/clock.h"
#include "fixture.h"
#include "tether/files/file_receiver.h"
#include "tether/push/push_files.h"

namespace quillon::tether {
namespace {

using namespace std::chrono_literals;
using quillon::testing::read_file;
using quillon::testing::TempDir;
using quillon::testing::write_file;

constexpr const char* kSelf = "aaaaaa0000";
constexpr const char* kPeer = "bbbbbb0000";

class FilePush : public test::TetherFiles {
 protected:
  void SetUp() override {
    TetherFiles::SetUp();
    auto record = [this](std::vector<std::string>& into) {
      return [this, &into](std::string_view style, const std::string& text) {
        std::lock_guard g(mu_);
        into.push_back(std::string(style) + " " + text);
      };
    };
    receive_ops_ = ReceiveOps{
        .available = [] { return true; },
        .sender_label = [](const std::string&) { return std::string("Studio Mac"); },
        .receive_dir = [this] { return in(); },
        .max_bytes = [] { return uint64_t{1} << 30; },
        .feedback = record(receiver_feedback_),
        .begin = [](TransferDir) {},
        .progress = [](TransferDir, uint64_t, uint64_t) {},
        .finish = [](TransferDir, bool) {},
    };
    receiver_ = std::make_unique<FileReceiver>(receive_ops_);
    push_ops_ = FilePushOps{
        .session_caps = [this](const std::string&) -> std::optional<uint8_t> {
          if (!connected_) return std::nullopt;
          return caps_;
        },
        .send = [this](const std::string& fp, std::optional<uint64_t>, const TetherMessage& m) {
          return deliver(fp, m);
        },
        .waiters = &waiters_,
        .max_bytes = [this] { return limit_; },
        .temp_dir = [this] { return data() / "tether-out"; },
        .feedback = record(feedback_),
        .begin = [this](TransferDir) { note("begin"); },
        .progress = [this](TransferDir, uint64_t done, uint64_t total) {
          note(std::to_string(done) + "/" + std::to_string(total));
        },
        .finish = [this](TransferDir, bool ok) { note(ok ? "done" : "failed"); },
    };
    pusher_ = std::make_unique<FilePusher>(push_ops_);
  }
  void TearDown() override {
    pusher_.reset();
    receiver_.reset();
    TetherFiles::TearDown();
  }
  void note(const std::string& s) {
    std::lock_guard g(mu_);
    indicator_.push_back(s);
  }
  std::filesystem::path in() const { return dir_.path() / "in"; }
  std::filesystem::path src() const { return dir_.path() / "src"; }

  // The receiving end of the session: what the pusher sends reaches the
  // receiver as the session reader would hand it over.
  LinkSend deliver(const std::string& fp, const TetherMessage& m) {
    EXPECT_EQ(fp, kPeer);
    if (!connected_) return {LinkSend::Kind::NotConnected, 0, {}};
    if (intercept_)
      if (auto r = intercept_(m)) return *r;
    SessionPeer from{kSelf, 1, [this](const TetherMessage& back) {
                       if (auto* r = std::get_if<ResultMsg>(&back)) waiters_.deliver(kPeer, r->id, r->status);
                       return core::Status{};
                     }};
    if (auto* o = std::get_if<OfferMsg>(&m)) {
      offers_.push_back(*o);
      receiver_->offer(from, *o);
    } else if (auto* c = std::get_if<ChunkMsg>(&m)) {
      receiver_->chunk(from, *c);
    } else if (auto* d = std::get_if<DoneMsg>(&m)) {
      receiver_->done(from, *d);
    } else if (auto* x = std::get_if<CancelMsg>(&m)) {
      cancels_.push_back(x->id);
      receiver_->cancel(from, *x);
    }
    return {LinkSend::Kind::Sent, 1, {}};
  }
  void push(const std::vector<std::filesystem::path>& paths) {
    std::vector<std::string> p;
    for (const auto& x : paths) p.push_back(x.string());
    pusher_->push(PickTarget{"T", kPeer, "Travel Mac", "macos"}, p);
  }
  std::vector<std::string> received() {
    std::vector<std::string> out;
    if (std::filesystem::exists(in()))
      for (const auto& e : std::filesystem::directory_iterator(in())) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }
  bool temp_empty() {
    const auto t = data() / "tether-out";
    return !std::filesystem::exists(t) || std::filesystem::is_empty(t);
  }
  // A folder "photos" with a file, a nested folder and a symbolic link.
  void make_photos() {
    std::filesystem::create_directories(src() / "photos" / "sub");
    write_file(src() / "photos" / "a.txt", "alpha");
    write_file(src() / "photos" / "sub" / "b.bin", std::string(150000, 'b'));
    std::filesystem::create_symlink(src() / "photos" / "a.txt", src() / "photos" / "link");
  }

  TempDir dir_;
  ResultWaiters waiters_;
  ReceiveOps receive_ops_;
  FilePushOps push_ops_;
  std::unique_ptr<FileReceiver> receiver_;
  std::unique_ptr<FilePusher> pusher_;
  bool connected_ = true;
  uint8_t caps_ = 0x01;
  uint64_t limit_ = uint64_t{1} << 30;
  std::function<std::optional<LinkSend>(const TetherMessage&)> intercept_;
  std::vector<OfferMsg> offers_;
  std::vector<uint64_t> cancels_;
  std::mutex mu_;
  std::vector<std::string> feedback_, receiver_feedback_, indicator_;
};

TEST_F(FilePush, OneFolderArrivesAsItsZipWithoutItsLinks) {
  make_photos();
  push({src() / "photos"});
  ASSERT_EQ(received(), std::vector<std::string>{"photos.zip"}) << ::testing::PrintToString(feedback_);
  ASSERT_EQ(offers_.size(), 1u);
  EXPECT_EQ(offers_[0].name, "photos.zip");
  EXPECT_EQ(offers_[0].flags & kOfferFlagArchive, kOfferFlagArchive);
  const auto size = std::filesystem::file_size(in() / "photos.zip");
  EXPECT_EQ(offers_[0].size, size);
  EXPECT_EQ(feedback_, std::vector<std::string>{"ok → Travel Mac · photos.zip · 147 KB"});
  EXPECT_EQ(indicator_.back(), "done");
  EXPECT_TRUE(temp_empty()) << "the archive is deleted after the push";

  int error = 0;
  zip_t* z = zip_open((in() / "photos.zip").c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  ASSERT_NE(z, nullptr) << error;
  std::vector<std::string> names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) names.push_back(zip_get_name(z, i, 0));
  EXPECT_EQ(names, (std::vector<std::string>{"photos/", "photos/a.txt", "photos/sub/", "photos/sub/b.bin"}));
  zip_file_t* f = zip_fopen(z, "photos/a.txt", 0);
  ASSERT_NE(f, nullptr);
  char buf[16] = {};
  EXPECT_EQ(zip_fread(f, buf, sizeof buf), 5);
  EXPECT_EQ(std::string(buf, 5), "alpha");
  zip_fclose(f);
  zip_close(z);
  const std::string text = log();
  EXPECT_NE(text.find("zipped 1 item(s) into " + std::to_string(size) + " bytes in "), std::string::npos) << text;
  EXPECT_NE(text.find("sent 1 file(s), " + std::to_string(size) + " bytes to bbbbbb"), std::string::npos) << text;
}

TEST_F(FilePush, PlainFilesGoOneAfterAnotherAndAFolderWithAFileUnderATimeStamp) {
  std::filesystem::create_directories(src());
  write_file(src() / "one.txt", "1234");
  write_file(src() / "two.txt", "567890");
  push({src() / "one.txt", src() / "two.txt"});
  EXPECT_EQ(received(), (std::vector<std::string>{"one.txt", "two.txt"}));
  ASSERT_EQ(offers_.size(), 2u);
  EXPECT_NE(offers_[0].id, offers_[1].id);
  EXPECT_EQ(offers_[0].flags, 0);
  EXPECT_EQ(read_file(in() / "two.txt"), "567890");
  EXPECT_EQ(feedback_, std::vector<std::string>{"ok → Travel Mac · 2 files · 10 B"});

  make_photos();
  push({src() / "photos", src() / "one.txt"});
  ASSERT_EQ(offers_.size(), 3u);
  EXPECT_TRUE(std::regex_match(offers_[2].name, std::regex(R"(zorva-\d{8}-\d{6}\.zip)"))) << offers_[2].name;
  EXPECT_TRUE(std::filesystem::exists(in() / offers_[2].name));
}

TEST_F(FilePush, EachFailureEndsInItsFeedback) {
  std::filesystem::create_directories(src());
  write_file(src() / "f.txt", std::string(200000, 'f'));
  write_file(src() / "small.txt", "small");
  std::filesystem::create_symlink(src() / "f.txt", src() / "alias");
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::vector<std::filesystem::path> paths;
    const char* feedback;
    size_t offers;
  } cases[] = {
      {"old peer build", [this] { caps_ = 0; }, {src() / "f.txt"}, "✗ Update Zorva on Travel Mac to receive files", 0},
      {"no session", [this] { connected_ = false; }, {src() / "f.txt"}, "✗ Files need Travel Mac on this network", 0},
      {"only a link and a missing path", [] {}, {src() / "alias", src() / "gone"}, "✗ Nothing to send", 0},
      {"a file over the limit", [this] { limit_ = 1024; }, {src() / "f.txt"}, "✗ f.txt is over the 1.0 KB limit", 0},
      {"a selection over the limit", [this] { limit_ = 1024; }, {src()}, "✗ The selection is over the 1.0 KB limit",
       0},
      {"a busy receiver",
       [this] {
         receiver_->offer(SessionPeer{kSelf, 1, [](const TetherMessage&) { return core::Status{}; }},
                          {999, 10, 0, "earlier"});
       },
       {src() / "small.txt"}, "✗ Travel Mac busy with another file", 1},
      {"a link lost mid-transfer",
       [this] {
         intercept_ = [this, chunks = 0](const TetherMessage& m) mutable -> std::optional<LinkSend> {
           if (std::holds_alternative<ChunkMsg>(m) && ++chunks == 2) {
             receiver_->connection_ended(kSelf, 1);
             waiters_.release_device(kPeer, 255);
             return LinkSend{LinkSend::Kind::Link, 0, "write: Broken pipe"};
           }
           return std::nullopt;
         };
       },
       {src() / "f.txt"}, "✗ Lost Travel Mac mid-transfer", 1},
      {"a file that grows",
       [this] {
         intercept_ = [this](const TetherMessage& m) -> std::optional<LinkSend> {
           if (std::holds_alternative<ChunkMsg>(m)) quillon::testing::write_file(src() / "f.txt", std::string(300000, 'g'));
           return std::nullopt;
         };
       },
       {src() / "f.txt"}, "✗ The file changed while sending", 1},
      {"a second push while one runs",
       [this] {
         intercept_ = [this](const TetherMessage& m) -> std::optional<LinkSend> {
           if (std::holds_alternative<OfferMsg>(m)) {
             intercept_ = nullptr;
             push({src() / "small.txt"});
           }
           return std::nullopt;
         };
       },
       {src() / "small.txt"}, "✗ A file transfer is already running", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    caps_ = 1;
    connected_ = true;
    limit_ = uint64_t{1} << 30;
    intercept_ = nullptr;
    offers_.clear();
    feedback_.clear();
    receiver_ = std::make_unique<FileReceiver>(ReceiveOps{
        .available = [] { return true; },
        .sender_label = [](const std::string&) { return std::string("Studio Mac"); },
        .receive_dir = [this] { return in(); },
        .max_bytes = [] { return uint64_t{1} << 30; },
        .feedback = [](std::string_view, const std::string&) {},
        .begin = [](TransferDir) {},
        .progress = [](TransferDir, uint64_t, uint64_t) {},
        .finish = [](TransferDir, bool) {},
    });
    write_file(src() / "f.txt", std::string(200000, 'f'));
    c.arrange();
    push(c.paths);
    EXPECT_NE(std::find(feedback_.begin(), feedback_.end(), std::string("fail ") + c.feedback), feedback_.end())
        << ::testing::PrintToString(feedback_);
    EXPECT_EQ(offers_.size(), c.offers);
    EXPECT_FALSE(pusher_->running());
    EXPECT_TRUE(temp_empty());
    for (const auto& name : received())
      EXPECT_TRUE(name.find(".part") == std::string::npos || name == "earlier.3e7.part") << name;
  }
  EXPECT_EQ(cancels_.size(), 1u) << "the grown file was cancelled";
  const std::string text = log();
  EXPECT_NE(text.find("file push to bbbbbb: peer build can't receive files"), std::string::npos);
  EXPECT_NE(text.find("file send to bbbbbb failed after 0/1: Refused(2)"), std::string::npos) << text;
  EXPECT_NE(text.find("file send to bbbbbb failed after 0/1: Local(\"The file changed while sending\")"),
            std::string::npos);
  EXPECT_NE(text.find("file send to bbbbbb failed after 0/1: NotConnected"), std::string::npos);
}

TEST_F(FilePush, APartFileLeftByACrashDoesNotBlockTheNextRunsFirstFile) {
  std::filesystem::create_directories(src());
  write_file(src() / "report.pdf", std::string(100000, 'r'));
  // The first run's first file: both ends stop dead after its first chunk,
  // as at a power cut; the receiver's part file stays behind.
  intercept_ = [](const TetherMessage& m) -> std::optional<LinkSend> {
    if (std::holds_alternative<ChunkMsg>(m)) return LinkSend{LinkSend::Kind::Link, 0, "crashed"};
    return std::nullopt;
  };
  push({src() / "report.pdf"});
  const std::vector<std::string> leftover = received();
  ASSERT_EQ(leftover.size(), 1u);
  EXPECT_TRUE(leftover[0].starts_with("report.pdf.") && leftover[0].ends_with(".part")) << leftover[0];
  auto crashed = std::move(receiver_);  // cleans nothing up before the end of the test

  // The next run of both programs sends the same file first.
  receiver_ = std::make_unique<FileReceiver>(receive_ops_);
  pusher_ = std::make_unique<FilePusher>(push_ops_);
  intercept_ = nullptr;
  feedback_.clear();
  push({src() / "report.pdf"});
  ASSERT_EQ(offers_.size(), 2u);
  EXPECT_NE(offers_[1].id, offers_[0].id);
  EXPECT_EQ(feedback_, std::vector<std::string>{"ok → Travel Mac · report.pdf · 98 KB"});
  EXPECT_TRUE(read_file(in() / "report.pdf") == std::string(100000, 'r')) << "the file arrives whole";
  EXPECT_TRUE(std::filesystem::exists(in() / leftover[0])) << "the leftover is not the new file's";
}

TEST_F(FilePush, AResultThatNeverComesEndsAfterSixtySeconds) {
  auto clock = std::make_shared<core::ManualClock>();
  core::set_clock(clock);
  std::filesystem::create_directories(src());
  write_file(src() / "f.txt", "payload");
  intercept_ = [](const TetherMessage& m) -> std::optional<LinkSend> {
    if (std::holds_alternative<DoneMsg>(m)) return LinkSend{LinkSend::Kind::Sent, 1, {}};  // swallowed
    return std::nullopt;
  };
  std::thread t([&] { push({src() / "f.txt"}); });
  while (clock->waiters() == 0) std::this_thread::yield();
  clock->advance(59s);
  EXPECT_TRUE(pusher_->running());
  clock->advance(1s);
  t.join();
  core::set_clock(nullptr);
  EXPECT_EQ(feedback_, std::vector<std::string>{"fail ✗ Travel Mac didn't confirm the file"});
  EXPECT_NE(log().find("failed after 0/1: Timeout"), std::string::npos);
}

}  // namespace
}  // namespace quillon::tether

// The receive side of a file transfer: the name sanitiser, the numbered free
// names, the byte-count text and the size limit as tables; then a receiver
// over a recorded session: a saved file (its content, Result 0, the free
// name beside files already there, the feedback), every refusal and failure
// with the status it answers (tether off, over the limit, busy, a part file
// left behind, a stream past its size, a corrupt file, a write or rename
// that fails), Cancel and a connection that ends, and no part file left in
// any end state. The digest hashed on its own thread equals the one-shot
// digest for pieces of any size.
#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "crypto/digest.h"
#include "fixture.h"
#include "support/forwarding_env.h"
#include "tether/files/file_receiver.h"
#include "tether/files/receive_rules.h"
#include "tether/files/sha256_stream.h"

namespace quillon::tether {
namespace {

using quillon::testing::read_file;
using quillon::testing::TempDir;
using quillon::testing::write_file;

TEST(ReceiveRules, NamesAreSanitisedToOnePlainComponent) {
  const std::string long_stem(196, 'a');
  struct Case {
    std::string offered, saved;
  } cases[] = {
      {"../../etc/passwd", "passwd"},
      {"C:\\Users\\x\\report.pdf", "report.pdf"},
      {"CON.txt", "_CON.txt"},
      {"lpt9", "_lpt9"},
      {"CONSOLE.txt", "CONSOLE.txt"},
      {" .hidden. ", "hidden"},
      {"a:b?.txt", "a_b_.txt"},
      {"q\"*<>|.md", "q_____.md"},
      {"tab\there\x7f", "tab_here_"},
      {"c1\xc2\x85" "end", "c1_end"},
      {"...", "file"},
      {"", "file"},
      {"\xe3\x80\x80spaced\xe3\x80\x80", "spaced"},
      {long_stem + ".txt", std::string(176, 'a') + ".txt"},
      {std::string(200, 'b'), std::string(180, 'b')},
      {std::string(179, 'c') + "\xc3\xa9" + "x", std::string(179, 'c')},
      {"x." + std::string(190, 'e'), ("x." + std::string(190, 'e')).substr(0, 180)},
      // Bidirectional controls go: a right-to-left override would show
      // "gnp.exe" as "exe.png".
      {"\u202Egnp.exe", "gnp.exe"},
      {"a\u200E\u200Fb\u061C\u202A\u202B\u202C\u202Dc\u2066\u2067\u2068\u2069.txt", "abc.txt"},
      {"\u202E", "file"},
      {"\u2066.\u2069hidden", "hidden"},
      {"caf\u00e9 \u05e9\u05dc\u05d5\u05dd.txt", "caf\u00e9 \u05e9\u05dc\u05d5\u05dd.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(tether_sanitize_name(c.offered), c.saved) << c.offered;
}

TEST(ReceiveRules, NumbersSizesAndLimits) {
  EXPECT_EQ(tether_numbered_name("report.pdf", 2), "report (2).pdf");
  EXPECT_EQ(tether_numbered_name("archive.tar.gz", 3), "archive.tar (3).gz");
  EXPECT_EQ(tether_numbered_name(".profile", 2), ".profile (2)");
  EXPECT_EQ(tether_numbered_name("README", 9999), "README (9999)");

  struct Size {
    uint64_t bytes;
    const char* text;
  } sizes[] = {{0, "0 B"},           {1023, "1023 B"},           {1024, "1.0 KB"},
               {2621440, "2.5 MB"},  {12582912, "12 MB"},        {uint64_t{1} << 40, "1.0 TB"},
               {uint64_t{5000} << 40, "5000 TB"}};
  for (const auto& s : sizes) EXPECT_EQ(tether_human_size(s.bytes), s.text) << s.bytes;

  EXPECT_EQ(tether_max_file_bytes_for(0), 1048576u) << "0 MiB means 1 MiB, not unlimited";
  EXPECT_EQ(tether_max_file_bytes_for(1), 1048576u);
  EXPECT_EQ(tether_max_file_bytes_for(2048), uint64_t{2048} << 20);
  EXPECT_EQ(tether_max_file_bytes_for(UINT64_MAX), uint64_t{1048576} << 20);
  EXPECT_EQ(tether_quarantine_value(0x1234), "0081;00001234;Zorva;");
  EXPECT_EQ(tether_quarantine_value(0x123456789), "0081;123456789;Zorva;");
}

std::array<uint8_t, 32> digest_of(const std::string& s) { return crypto::sha256(crypto::as_bytes(s)); }

// A receiver whose session, feedback and indicator are recorded.
class FileReceive : public test::TetherFiles {
 protected:
  void SetUp() override {
    TetherFiles::SetUp();
    receiver_ = std::make_unique<FileReceiver>(ReceiveOps{
        .available = [this] { return available_; },
        .sender_label = [](const std::string& fp) { return fp == kA ? std::string("Travel Mac") : "device"; },
        .receive_dir = [this] { return dir_.path() / "in"; },
        .max_bytes = [this] { return limit_; },
        .feedback = [this](std::string_view style, const std::string& text) {
          std::lock_guard g(mu_);
          feedback_.push_back(std::string(style) + " " + text);
        },
        .begin = [this](TransferDir) { note("begin"); },
        .progress = [this](TransferDir, uint64_t done, uint64_t total) {
          note("progress " + std::to_string(done) + "/" + std::to_string(total));
        },
        .finish = [this](TransferDir, bool ok) { note(ok ? "done" : "failed"); },
    });
  }
  void TearDown() override {
    receiver_.reset();
    TetherFiles::TearDown();
  }
  void note(const std::string& s) {
    std::lock_guard g(mu_);
    indicator_.push_back(s);
  }
  SessionPeer peer(const std::string& fp, uint64_t serial = 1) {
    return {fp, serial, [this, fp](const TetherMessage& m) {
              std::lock_guard g(mu_);
              if (auto* r = std::get_if<ResultMsg>(&m)) results_.push_back(fp.substr(0, 1) + ":" + std::to_string(r->id) + "=" + std::to_string(r->status));
              return core::Status{};
            }};
  }
  // Offer, Chunks of `piece` bytes and Done for `content`.
  void send_file(const SessionPeer& from, uint64_t id, const std::string& name, const std::string& content,
                 size_t piece = 4) {
    receiver_->offer(from, {id, content.size(), 0, name});
    for (size_t at = 0; at < content.size(); at += piece) receiver_->chunk(from, {id, content.substr(at, piece)});
    receiver_->done(from, {id, digest_of(content)});
  }
  std::vector<std::string> files() {
    std::vector<std::string> out;
    if (!std::filesystem::exists(dir_.path() / "in")) return out;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path() / "in")) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }

  static constexpr const char* kA = "aaaaaa0000";
  static constexpr const char* kB = "bbbbbb0000";
  TempDir dir_;
  bool available_ = true;
  uint64_t limit_ = 1 << 20;
  std::unique_ptr<FileReceiver> receiver_;
  std::mutex mu_;
  std::vector<std::string> results_, feedback_, indicator_;
};

TEST_F(FileReceive, ASavedFileTakesTheFirstFreeNameAndIsConfirmed) {
  std::filesystem::create_directories(dir_.path() / "in");
  write_file(dir_.path() / "in" / "report.pdf", "old");
  write_file(dir_.path() / "in" / "report (2).pdf", "older");
  app::log_set_min_level(app::LogLevel::Debug);
  send_file(peer(kA), 0x2a, "../report.pdf", "hello world");
  app::log_set_min_level(app::LogLevel::Info);
  EXPECT_EQ(results_, std::vector<std::string>{"a:42=0"});
  EXPECT_EQ(files(), (std::vector<std::string>{"report (2).pdf", "report (3).pdf", "report.pdf"}));
  EXPECT_EQ(read_file(dir_.path() / "in" / "report (3).pdf"), "hello world");
  EXPECT_EQ(read_file(dir_.path() / "in" / "report.pdf"), "old") << "nothing is replaced";
  EXPECT_EQ(feedback_, std::vector<std::string>{"ok ← Travel Mac · report (3).pdf · 11 B"});
  EXPECT_EQ(indicator_.front(), "begin");
  EXPECT_EQ(indicator_.back(), "done");
  EXPECT_NE(std::find(indicator_.begin(), indicator_.end(), "progress 8/11"), indicator_.end());
  EXPECT_EQ(receiver_->running(), 0u);
  const std::string log_text = log();
  EXPECT_NE(log_text.find("incoming file from aaaaaa: 11 bytes"), std::string::npos) << log_text;
  EXPECT_NE(log_text.find("received file from aaaaaa: 11 bytes in "), std::string::npos) << log_text;
  EXPECT_NE(log_text.find("quarantine xattr not written ("), std::string::npos) << "Linux refuses the name";
  EXPECT_EQ(log_text.find("report"), std::string::npos) << "offered names are not logged";
}

TEST_F(FileReceive, RefusalsAnswerTheirStatusAndLeaveNoPartFile) {
  // Tether off.
  available_ = false;
  receiver_->offer(peer(kA), {1, 5, 0, "a.txt"});
  available_ = true;
  // Over the limit (with the 0 MiB setting's limit, 1 MiB).
  limit_ = tether_max_file_bytes_for(0);
  receiver_->offer(peer(kA), {2, 1048577, 0, "big.bin"});
  // Busy: a second offer from the same device; another device is accepted.
  receiver_->offer(peer(kA), {3, 5, 0, "first.txt"});
  receiver_->offer(peer(kA), {4, 5, 0, "second.txt"});
  receiver_->offer(peer(kB), {5, 2, 0, "other.txt"});
  EXPECT_EQ(receiver_->running(), 2u);
  EXPECT_EQ(results_, (std::vector<std::string>{"a:1=5", "a:2=1", "a:4=2"}));
  EXPECT_EQ(feedback_, std::vector<std::string>{"fail ✗ Travel Mac · 1.0 MB over the limit"});
  EXPECT_EQ(files(), (std::vector<std::string>{"first.txt.3.part", "other.txt.5.part"}));

  // A part file left by a crash blocks the same name and id.
  receiver_->cancel(peer(kA), {3});
  write_file(dir_.path() / "in" / "first.txt.3.part", "left over");
  receiver_->offer(peer(kA), {3, 5, 0, "first.txt"});
  EXPECT_EQ(results_.back(), "a:3=3");
  EXPECT_EQ(feedback_.back(), "fail ✗ Couldn't save the file");
  EXPECT_NE(log().find("incoming file from aaaaaa refused: part file not created"), std::string::npos);
}

TEST_F(FileReceive, FailedTransfersAnswerTheirStatusAndDropThePartFile) {
  struct Case {
    const char* name;
    std::function<void(FileReceiver&, const SessionPeer&)> run;
    const char* result;  // "" when no Result is sent
    const char* feedback;
  } cases[] = {
      {"past its size",
       [](FileReceiver& r, const SessionPeer& p) {
         r.offer(p, {7, 4, 0, "f"});
         r.chunk(p, {7, "abc"});
         r.chunk(p, {7, "de"});
       },
       "a:7=6", "fail ✗ Incoming file failed"},
      {"digest mismatch",
       [](FileReceiver& r, const SessionPeer& p) {
         r.offer(p, {7, 3, 0, "f"});
         r.chunk(p, {7, "abc"});
         r.done(p, {7, digest_of("abd")});
       },
       "a:7=4", "fail ✗ Incoming file corrupt"},
      {"short stream",
       [](FileReceiver& r, const SessionPeer& p) {
         r.offer(p, {7, 4, 0, "f"});
         r.chunk(p, {7, "abc"});
         r.done(p, {7, digest_of("abc")});
       },
       "a:7=4", "fail ✗ Incoming file corrupt"},
      {"cancel",
       [](FileReceiver& r, const SessionPeer& p) {
         r.offer(p, {7, 4, 0, "f"});
         r.chunk(p, {7, "ab"});
         r.cancel(p, {8});  // another id: ignored
         r.chunk(p, {8, "zz"});
         r.cancel(p, {7});
       },
       "", ""},
      {"sender gone",
       [](FileReceiver& r, const SessionPeer& p) {
         r.offer(p, {7, 4, 0, "f"});
         r.chunk(p, {7, "ab"});
         r.connection_ended(p.fingerprint, p.serial + 1);  // an older session: nothing
         r.connection_ended(p.fingerprint, p.serial);
       },
       "", "fail ✗ Incoming file interrupted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    results_.clear();
    feedback_.clear();
    indicator_.clear();
    c.run(*receiver_, peer(kA));
    EXPECT_EQ(results_, c.result[0] ? std::vector<std::string>{c.result} : std::vector<std::string>{});
    EXPECT_EQ(feedback_, c.feedback[0] ? std::vector<std::string>{c.feedback} : std::vector<std::string>{});
    EXPECT_EQ(indicator_.back(), "failed");
    EXPECT_TRUE(files().empty()) << files().front();
    EXPECT_EQ(receiver_->running(), 0u);
  }
  const std::string text = log();
  EXPECT_NE(text.find("incoming file from aaaaaa refused: stream past its size"), std::string::npos);
  EXPECT_NE(text.find("incoming file from aaaaaa corrupt (3 of 3 bytes, hash mismatch)"), std::string::npos);
  EXPECT_NE(text.find("incoming file from aaaaaa corrupt (3 of 4 bytes, hash ok)"), std::string::npos);
  EXPECT_NE(text.find("incoming file from aaaaaa cancelled by the sender"), std::string::npos);
  EXPECT_NE(text.find("incoming file from aaaaaa interrupted at 2 of 4 bytes"), std::string::npos);
}

// The disk failing under a transfer: a write, then the final rename.
class FailingDisk final : public quillon::testing::ForwardingEnv {
 public:
  class Writer final : public core::WritableFile {
   public:
    explicit Writer(std::unique_ptr<core::WritableFile> f) : f_(std::move(f)) {}
    core::Status append(std::string_view d) override {
      if (d == "boom") return core::err("No space left on device");
      return f_->append(d);
    }
    core::Status sync() override { return f_->sync(); }
    core::Status close() override { return f_->close(); }

   private:
    std::unique_ptr<core::WritableFile> f_;
  };
  core::Result<std::unique_ptr<core::WritableFile>> open_writable(const core::Path& p, core::OpenMode how,
                                                                  uint32_t mode) override {
    auto f = ForwardingEnv::open_writable(p, how, mode);
    if (!f) return f;
    return std::unique_ptr<core::WritableFile>(new Writer(std::move(*f)));
  }
  core::Result<bool> rename_no_replace(const core::Path& from, const core::Path& to) override {
    if (to.filename() == "locked.txt") return core::err("Permission denied");
    return ForwardingEnv::rename_no_replace(from, to);
  }
};

TEST_F(FileReceive, DiskFailuresAnswerCouldNotSave) {
  core::ScopedEnv env(std::make_shared<FailingDisk>());
  receiver_->offer(peer(kA), {1, 8, 0, "w.txt"});
  receiver_->chunk(peer(kA), {1, "boom"});
  send_file(peer(kA), 2, "locked.txt", "fine");
  EXPECT_EQ(results_, (std::vector<std::string>{"a:1=3", "a:2=3"}));
  EXPECT_EQ(feedback_, (std::vector<std::string>{"fail ✗ Incoming file failed", "fail ✗ Couldn't save the file"}));
  EXPECT_TRUE(files().empty());
  EXPECT_NE(log().find("saving the received file failed: Permission denied"), std::string::npos);
}

// However the bytes come in pieces (none, empty ones, more than its two
// buffers hold, the largest chunks), the digest is that of the whole.
TEST(ReceiveDigest, PiecesHashedOnTheirOwnThreadGiveTheDigestOfTheWhole) {
  std::string big(61440, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 + (i >> 8));
  const std::vector<std::vector<std::string>> cases = {
      {},
      {""},
      {"abc"},
      {"a", "", "bc", "", "d"},
      {big, big.substr(1), "x", big, big, big.substr(0, 7), big},
  };
  for (const bool taking : {false, true}) {
    for (const auto& pieces : cases) {
      Sha256Pipe pipe;
      std::string whole;
      for (std::string p : pieces) {
        whole += p;
        if (taking) {
          pipe.update_taking(p);
          p.assign(100, 'X');  // the buffer handed back is the caller's to reuse
        } else {
          pipe.update(p);
        }
      }
      EXPECT_EQ(pipe.finish(), crypto::sha256(crypto::as_bytes(whole))) << pieces.size() << " pieces, taking " << taking;
    }
  }
}

}  // namespace
}  // namespace quillon::tether

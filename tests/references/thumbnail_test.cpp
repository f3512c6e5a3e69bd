// Thumbnails: the picture's size and compositing, references_thumbnail over
// the command table (rendered through the PDFium stand-in, served from the
// file once made, null with its log line when it cannot be made), and the
// start-up backfill.
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
// libjpeg's header needs size_t and FILE declared first.
#include <jpeglib.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>

#include "account/account_context.h"
#include "clipboard/base64.h"
#include "pdf_fixture.h"
#include "references/account_service.h"
#include "references/storage/storage_dir.h"
#include "references/thumbnail/thumbnail.h"
#include "support/fault_env.h"
#include "support/forwarding_env.h"
#include "support/proc_stats.h"

namespace quillon::references::testing {
namespace {

using nlohmann::json;
using quillon::testing::FaultOp;
using ::testing::Contains;
using ::testing::StartsWith;

struct Jpeg {
  int width = 0, height = 0;
  bool progressive = true;
  std::vector<uint8_t> rgb;
};

Jpeg decode(const std::string& bytes) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  Jpeg out{static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
           static_cast<bool>(cinfo.progressive_mode), {}};
  out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out.rgb.data() + static_cast<size_t>(cinfo.output_scanline) * out.width * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return out;
}

// The JPEG bytes of a data URL.
std::string jpeg_of(const std::string& url) {
  const std::string prefix = "data:image/jpeg;base64,";
  EXPECT_TRUE(url.starts_with(prefix)) << url.substr(0, 40);
  auto bytes = clipboard::base64_decode(url.substr(prefix.size()));
  EXPECT_TRUE(bytes.has_value());
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

std::string key_of(char c) { return std::string(64, c); }

TEST(ThumbnailPicture, SizeIsFiveHundredWideAndRounded) {
  struct Case {
    double w, h;
    int width, height;  // 0: "page has non-positive dimensions"
  } cases[] = {
      {612, 792, 500, 647}, {2000, 1, 500, 1}, {1000, 1001, 500, 501}, {1000, 999, 500, 500},
      {0, 792, 0, 0},       {612, 0, 0, 0},    {-612, 792, 0, 0},
  };
  for (const auto& c : cases) {
    auto size = thumbnail_size(c.w, c.h);
    if (c.width == 0) {
      ASSERT_FALSE(size.ok());
      EXPECT_EQ(size.error(), "page has non-positive dimensions");
    } else {
      ASSERT_TRUE(size.ok()) << c.w << "x" << c.h;
      EXPECT_EQ(size->width, c.width);
      EXPECT_EQ(size->height, c.height) << c.w << "x" << c.h;
    }
  }
}

TEST(ThumbnailPicture, PixelsAreCompositedOverWhite) {
  // One row of RGBA pixels, with padding at the end of the row.
  const std::vector<uint8_t> rgba = {0, 0, 0, 128, 0, 0, 0, 0, 10, 20, 30, 255, 255, 0, 0, 128, 9, 9, 9, 9};
  EXPECT_EQ(composite_over_white(rgba.data(), 4, 1, 20),
            (std::vector<uint8_t>{127, 127, 127, 255, 255, 255, 10, 20, 30, 255, 127, 127}));
}

class ThumbnailTest : public PdfTest {
 public:
  // A paper whose stored PDF (when given) lies in the storage folder.
  void seed_with_pdf(const std::string& id, const std::optional<std::string>& sha, const TestPdf* content,
                     int64_t added = kStartMs) {
    Paper p = paper(id, "Paper " + id, added);
    p.sha256 = sha;
    if (sha && content) {
      auto path = references_storage_dir() / (*sha + ".pdf");
      write_test_pdf(path, *content);
      p.filePath = path.string();
    }
    seed(p);
  }
  std::filesystem::path thumbs() const { return references_storage_dir() / "thumbnails"; }
  std::vector<std::string> thumb_files() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(thumbs(), ec)) out.push_back(e.path().filename());
    return out;
  }
};

TEST_F(ThumbnailTest, ACommandRendersOnceAndServesTheFileAfterwards) {
  with_pdfium();
  const std::string key = key_of('a');
  TestPdf one = sample_paper(1);
  seed_with_pdf("p1", key, &one);

  auto first = call("references_thumbnail", {{"id", "p1"}});
  ASSERT_TRUE(first.ok) << first.json;
  Jpeg picture = decode(jpeg_of(first.value()));
  EXPECT_EQ(picture.width, 500);
  EXPECT_EQ(picture.height, 647);
  EXPECT_FALSE(picture.progressive);
  size_t dark = 0, white = 0;
  for (size_t i = 0; i < picture.rgb.size(); i += 3) {
    int sum = picture.rgb[i] + picture.rgb[i + 1] + picture.rgb[i + 2];
    dark += sum < 200 ? 1 : 0;
    white += sum > 740 ? 1 : 0;
  }
  EXPECT_GT(dark, 100u);                     // the text was drawn
  EXPECT_GT(white, picture.rgb.size() / 6);  // on a white page

  const auto file = thumbs() / (key + ".jpg");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_THAT(thumb_files(), ::testing::ElementsAre(key + ".jpg"));
  EXPECT_THAT(log_lines("references/thumbnail"), Contains("generated " + file.string() + " (500x647)"));

  // Served from the file, even once the PDF is gone.
  std::filesystem::remove(references_storage_dir() / (key + ".pdf"));
  auto again = call("references_thumbnail", {{"id", "p1"}});
  EXPECT_EQ(again.json, first.json);
}

TEST_F(ThumbnailTest, NullWhenNoThumbnailCanBeMadeAndNothingIsWritten) {
  TestPdf narrow;
  narrow.pages = {TestPage{{"A page without width"}, 0, 792}};
  TestPdf good = sample_paper(1);
  const std::string damaged_key = key_of('d');
  seed_with_pdf("no-sha", std::nullopt, nullptr);
  seed_with_pdf("bad-key", "../../../../etc/passwd", nullptr);
  seed_with_pdf("no-pdf", key_of('b'), nullptr);
  seed_with_pdf("zero-width", key_of('c'), &narrow);
  seed_with_pdf("damaged", damaged_key, &good);
  quillon::testing::write_file(references_storage_dir() / (damaged_key + ".pdf"), "%PDF-1.4\ntruncated");
  seed_with_pdf("no-pdfium", key_of('e'), &good);

  struct Case {
    std::string id;
    bool pdfium;
    std::string logged;  // the "generate failed for" line, or "" for none
  } cases[] = {
      {"no-sha", true, ""},
      {"bad-key", true, ""},
      {"no-pdf", true, ""},
      {"zero-width", true, "generate failed for " + key_of('c') + ": page has non-positive dimensions"},
      {"damaged", true, "generate failed for " + damaged_key + ": pdfium load: file not in PDF format or corrupted"},
      {"no-pdfium", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    pdfium_reset_for_testing();
    std::filesystem::remove_all(app_dir());
    if (c.pdfium) with_pdfium();
    const size_t before = log_lines("references/thumbnail").size();
    auto a = call("references_thumbnail", {{"id", c.id}});
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_EQ(a.json, "null");
    auto lines = log_lines("references/thumbnail");
    std::vector<std::string> added(lines.begin() + static_cast<long>(before), lines.end());
    EXPECT_EQ(added, c.logged.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.logged});
    EXPECT_THAT(thumb_files(), ::testing::IsEmpty());
  }
}

TEST_F(ThumbnailTest, FailuresThatReachTheCaller) {
  with_pdfium();
  seed_with_pdf("p1", key_of('f'), nullptr);
  std::filesystem::create_directories(thumbs() / (key_of('f') + ".jpg"));  // unreadable as a file
  auto unreadable = call("references_thumbnail", {{"id", "p1"}});
  EXPECT_FALSE(unreadable.ok);
  EXPECT_THAT(unreadable.error(), StartsWith("read thumbnail: "));
  EXPECT_EQ(call("references_thumbnail", {{"id", "ghost"}}).error(), "Paper not found: ghost");
  auth::auth_session_clear();
  EXPECT_EQ(call("references_thumbnail", {{"id", "p1"}}).error(), "Not authenticated");
}

TEST_F(ThumbnailTest, AFailedWriteNeverLeavesATruncatedPicture) {
  with_pdfium();
  const std::string key = key_of('9');
  const auto file = thumbs() / (key + ".jpg");
  auto paper_pdf = pdf("paper.pdf", sample_paper(1));
  for (FaultOp op : quillon::testing::kFaultOps) {
    for (bool power_loss : {false, true}) {
      SCOPED_TRACE(std::string(quillon::testing::fault_op_name(op)) + (power_loss ? ", power lost" : ", failed"));
      std::filesystem::remove_all(thumbs());
      auto env = std::make_shared<quillon::testing::FaultEnv>();
      core::ScopedEnv scoped(env);
      env->arm();
      if (power_loss) env->lose_power_after(op, 1);
      else env->fail_nth(op, 1, ENOSPC);
      auto made = references_render_thumbnail(key, paper_pdf);
      env->power_on();
      if (!power_loss) {
        ASSERT_FALSE(made.ok());
        EXPECT_THAT(made.error(), StartsWith("create thumbnail: "));
      }
      // Either no picture, or a whole one; never a temporary file.
      for (const auto& name : thumb_files()) EXPECT_EQ(name, key + ".jpg");
      if (std::filesystem::exists(file)) {
        EXPECT_TRUE(quillon::testing::read_file(file).ends_with("\xFF\xD9"));
      }
    }
  }
}

TEST_F(ThumbnailTest, BackfillRendersTheMissingThumbnails) {
  TestPdf good = sample_paper(1);
  TestPdf narrow;
  narrow.pages = {TestPage{{"x"}, 0, 792}};

  references_thumbnail_backfill();
  EXPECT_THAT(log_lines("references/thumbnail"), ::testing::ElementsAre("backfill skipped: pdfium unavailable"));

  pdfium_reset_for_testing();
  with_pdfium();
  seed_with_pdf("old", key_of('1'), &good, kStartMs - 2000);
  seed_with_pdf("lacks-pdf", key_of('2'), nullptr, kStartMs - 1000);
  seed_with_pdf("new", key_of('3'), &good, kStartMs);
  references_thumbnail_backfill();
  auto lines = log_lines("references/thumbnail");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_THAT(lines[1], StartsWith("generated " + (thumbs() / (key_of('3') + ".jpg")).string()));  // newest first
  EXPECT_THAT(lines[2], StartsWith("generated " + (thumbs() / (key_of('1') + ".jpg")).string()));
  EXPECT_EQ(lines[3], "thumbnail backfill complete: generated 2 of 3 paper(s)");

  // Existing thumbnails are kept; a failure is logged and the pass goes on.
  seed_with_pdf("narrow", key_of('4'), &narrow, kStartMs + 1000);
  references_thumbnail_backfill();
  lines = log_lines("references/thumbnail");
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[4], "backfill: " + key_of('4') + " failed: page has non-positive dimensions");
  EXPECT_EQ(lines[5], "thumbnail backfill complete: generated 0 of 4 paper(s)");
}

// Looking at one file waits, once, until the test lets it go on.
class HeldFile final : public quillon::testing::ForwardingEnv {
 public:
  explicit HeldFile(std::filesystem::path held) : held_(std::move(held)) {}
  core::Result<core::FileInfo> stat(const core::Path& p) override {
    if (p == held_) {
      std::unique_lock lk(mu_);
      if (!reached_) {
        reached_ = true;
        cv_.notify_all();
        cv_.wait(lk, [&] { return released_; });
      }
    }
    return ForwardingEnv::stat(p);
  }
  void wait_reached() {
    std::unique_lock lk(mu_);
    cv_.wait(lk, [&] { return reached_; });
  }
  void release() {
    std::lock_guard lk(mu_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  std::filesystem::path held_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool reached_ = false, released_ = false;
};

// The backfill belongs to the account it began under: the account's end
// waits for the paper being rendered, and the pass renders no other paper
// after it, so none of its thumbnails lands in the next account's folder.
TEST_F(ThumbnailTest, TheAccountsEndStopsTheBackfillAndWaitsForIt) {
  with_pdfium();
  TestPdf good = sample_paper(1);
  seed_with_pdf("older", key_of('1'), &good, kStartMs - 1000);
  seed_with_pdf("newer", key_of('2'), &good, kStartMs);  // the pass takes it first
  account::services_clear();
  references_account_wire();
  auto env = std::make_shared<HeldFile>(references_storage_dir() / (key_of('2') + ".pdf"));
  core::ScopedEnv scoped(env);

  std::thread pass(references_thumbnail_backfill);
  env->wait_reached();  // the pass is at the newer paper
  std::atomic<pid_t> ender{0};
  auto end = std::async(std::launch::async, [&] {
    ender = static_cast<pid_t>(::syscall(SYS_gettid));
    account::context_stop();
  });
  // The end has marked the pass stopped once it sleeps: nothing else it runs
  // waits while no other library work is under way.
  while ((ender == 0 || !quillon::testing::thread_asleep(ender)) && end.wait_for(std::chrono::milliseconds(1)) == std::future_status::timeout) {
  }
  EXPECT_EQ(end.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout) << "the end did not wait";
  env->release();
  end.get();
  // Ended before the account's end went on: its last line is written.
  EXPECT_THAT(log_lines("references/thumbnail"),
              Contains("thumbnail backfill stopped: the account ended after 1 of 2 paper(s)"));
  EXPECT_THAT(thumb_files(), ::testing::ElementsAre(key_of('2') + ".jpg"));
  pass.join();
  account::services_clear();
}

}  // namespace
}  // namespace quillon::references::testing

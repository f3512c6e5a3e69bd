// The input hold's bookkeeping, which the tap runs for every input, never
// waits for the session log's writer.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>

#include "app/logger.h"
#include "platform/host/event.h"
#include "platform/macos/tap/input_hold.h"
#include "support/data_root.h"
#include "support/forwarding_env.h"
#include "support/temp_dir.h"

using namespace quillon;
namespace host = quillon::platform::host;
namespace mac = quillon::platform::macos;

namespace {

// The session log, whose write of a line containing `held` waits until the
// test lets it go on (a disk that stalls).
class StallingLog final : public quillon::testing::ForwardingEnv {
 public:
  explicit StallingLog(std::string held) : held_(std::move(held)) {}

  core::Result<std::unique_ptr<core::WritableFile>> open_writable(const core::Path& p, core::OpenMode how,
                                                                  uint32_t mode) override {
    auto file = ForwardingEnv::open_writable(p, how, mode);
    if (!file.ok() || !app::is_session_log_name(p.filename().string())) return file;
    return std::unique_ptr<core::WritableFile>(new File(std::move(file.value()), *this));
  }
  // False when no such write began within the limit.
  bool wait_stalled(std::chrono::seconds limit) {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, limit, [&] { return stalled_; });
  }
  void release() {
    std::lock_guard lk(mu_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  class File final : public core::WritableFile {
   public:
    File(std::unique_ptr<core::WritableFile> base, StallingLog& env) : base_(std::move(base)), env_(env) {}
    core::Status append(std::string_view data) override {
      if (data.find(env_.held_) != std::string_view::npos) {
        std::unique_lock lk(env_.mu_);
        env_.stalled_ = true;
        env_.cv_.notify_all();
        env_.cv_.wait(lk, [&] { return env_.released_; });
      }
      return base_->append(data);
    }
    core::Status sync() override { return base_->sync(); }
    core::Status close() override { return base_->close(); }

   private:
    std::unique_ptr<core::WritableFile> base_;
    StallingLog& env_;
  };

  std::string held_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stalled_ = false, released_ = false;
};

}  // namespace

TEST(InputHold, TheTapsBookkeepingGoesOnWhileTheReplaysLogLineIsStuck) {
  quillon::testing::TempDir root;
  quillon::testing::TestDataRoot data(root.path());
  auto log = std::make_shared<StallingLog>("replayed 1 held input(s)");
  core::ScopedEnv env(log);
  app::session_log_reset_for_testing();
  app::session_log_init();

  {
    auto hold = mac::InputHold::begin();
    auto moved = host::event_create_mouse(nullptr, host::kEventMouseMoved, {1, 1}, 0);
    ASSERT_TRUE(mac::input_hold_take(*moved));
    hold.end();
  }
  // The held input is replayed; writing the line that says so stalls.
  ASSERT_TRUE(log->wait_stalled(std::chrono::seconds(10)));
  // Meanwhile the tap looks at the hold for the next input, and the next
  // expansion opens and ends its own.
  auto tap = std::async(std::launch::async, [] {
    (void)mac::input_hold_opened();
    auto next = mac::InputHold::begin();
    next.end();
  });
  const bool went_on = tap.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  log->release();
  tap.wait();
  EXPECT_TRUE(went_on) << "the tap waited for the session log's writer";
  EXPECT_TRUE(mac::input_hold_wait_idle(std::chrono::seconds(10)));
  app::session_log_reset_for_testing();
}

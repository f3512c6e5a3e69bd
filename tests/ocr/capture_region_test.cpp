// The region capture command: the local answer through the dispatcher, the
// signed-out and signed-in paths, and the cloud exchange against the local
// backend with a capture that yields a fixed PNG.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "ai_indicator/ai_indicator.h"
#include "app/data_folder.h"
#include "auth/auth_session.h"
#include "core/rfc3339.h"
#include "commands/dispatcher.h"
#include "core/clock.h"
#include "desktop_render_text.h"
#include "desktop_session_log.h"
#include "dispatch_helper.h"
#include "local_backend/local_backend.h"
#include "net/backend_config.h"
#include "net/http_client_proxy.h"
#include "net/proxy_config.h"
#include "ocr/capture_region.h"
#include "ocr/capture_slot.h"
#include "platform/host/screen_images_png.h"
#include "support/temp_dir.h"

namespace quillon::ocr {
namespace {

using namespace std::chrono_literals;
using quillon::testing::dispatch;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* kLocalError = "Screen capture failed: Screen capture is only supported on Windows";

std::vector<uint8_t> text_png(const std::string& text) {
  auto img = platform::host::RgbImage::filled(520, 90, 255, 255, 255);
  quillon::testing::draw_text(img, 20, 60, text, 36);
  return platform::host::png_encode(img).value();
}

// The indicator without a window: it records its state changes.
struct IndicatorRecorder {
  std::mutex mu;
  std::vector<std::string> emits;
  ai_indicator::IndicatorWindow window() {
    ai_indicator::IndicatorWindow w;
    w.available = [] { return true; };
    w.missing = [] { return false; };
    w.ensure_ready = []() -> core::Status { return {}; };
    w.show = [] {};
    w.hide = [] {};
    w.emit = [this](ai_indicator::State s, ai_indicator::Tint t) {
      std::lock_guard g(mu);
      emits.push_back(std::string(ai_indicator::state_name(s)) + "/" + ai_indicator::tint_name(t));
    };
    w.shown_note = [](bool, core::SteadyTime) {};
    return w;
  }
  std::vector<std::string> get() {
    std::lock_guard g(mu);
    return emits;
  }
};

class CaptureRegionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auth::auth_session_clear();
    net::backend_config_reset_for_testing();
    net::proxy_config_reset_for_testing();
    net::http_client_cache_reset_for_testing();
    std::filesystem::create_directories(app::app_data_dir());
    ai_indicator::ai_indicator_reset_for_testing();
    ai_indicator::IndicatorWindow off;
    off.available = [] { return false; };
    ai_indicator::ai_indicator_connect(off);
  }
  void TearDown() override {
    ocr_capture_connect(std::nullopt);
    ai_indicator::ai_indicator_wait_idle();
    ai_indicator::ai_indicator_connect(std::nullopt);
    auth::auth_session_clear();
    if (backend_) backend_->stop();
    net::backend_config_reset_for_testing();
    net::http_client_cache_reset_for_testing();
  }

  void start_backend() {
    auto b = local_backend::LocalBackend::start({backend_dir_.path(), 0, std::nullopt});
    ASSERT_TRUE(b.ok()) << b.error();
    backend_ = std::move(*b);
    std::ofstream(app::app_data_dir() / "backend.json")
        << nlohmann::json{{"url", backend_->url()}, {"anonKey", "anon-1"}}.dump();
    net::backend_config_reset_for_testing();
    auto u = backend_->store().add_user("ocr@example.com", "pw-123456");
    ASSERT_TRUE(u.ok());
    user_id_ = u->id;
    local_backend::Session s;
    s.token = "tok-ocr";
    s.user_id = user_id_;
    s.expires_at = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count() +
                   3600;
    ASSERT_TRUE(backend_->store().put_sessions({s}).ok());
  }
  void sign_in(const std::string& user_id) {
    auth::auth_session_set({user_id, "ocr@example.com", "tok-ocr", std::string(64, 'f'),
                            core::format_rfc3339(core::clock().utc_now())});
  }
  void faults(const nlohmann::json& j) { std::ofstream(backend_dir_.path() / "faults.json") << j.dump(); }
  void capture_png(std::vector<uint8_t> png, std::chrono::milliseconds timeout = kCloudRequestTimeout) {
    CaptureSeams s;
    s.cloud_capture = [png](const CaptureRegion&) -> core::Result<std::vector<uint8_t>> { return png; };
    s.request_timeout = timeout;
    ocr_capture_connect(s);
  }

  quillon::testing::SessionLogCapture log_;
  quillon::testing::TempDir backend_dir_;
  std::unique_ptr<local_backend::LocalBackend> backend_;
  std::string user_id_;
  const CaptureRegion region_{10, 20, 300, 80};
};

TEST_F(CaptureRegionTest, TheLocalAnswerEchoesTheRegionAndFillsTheSlot) {
  ocr_capture_arm(true);
  auto a = dispatch(commands::command_table(), "ocr_capture_region",
                    R"({"region":{"x":-1920,"y":-200,"width":300,"height":120,"extra":1}})");
  ASSERT_TRUE(a.ok) << a.json;
  EXPECT_EQ(a.json,
            std::string(R"({"success":false,"text":null,"error":")") + kLocalError +
                R"(","region":{"x":-1920,"y":-200,"width":300,"height":120}})");
  // Handed over even though a waiter may not be there, and the flag is down.
  EXPECT_FALSE(ocr_capture_waiting());
  auto slot = ocr_capture_slot_take();
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot->error, kLocalError);
  EXPECT_EQ(log_.count("ocr", "capture_and_recognize starting for region 300x120"), 1);
  EXPECT_EQ(log_.count("ocr", kLocalError), 1);
}

TEST_F(CaptureRegionTest, AMissingOrMalformedRegionIsTheDispatchersArgumentError) {
  const char* bodies[] = {R"({})", R"({"region":{"x":1,"y":2,"width":3}})", R"({"region":{"x":1,"y":2,"width":-3,"height":4}})",
                          R"({"region":"box"})"};
  for (const char* body : bodies) {
    ocr_capture_arm(true);
    auto a = dispatch(commands::command_table(), "ocr_capture_region", body);
    EXPECT_FALSE(a.ok) << body;
    EXPECT_THAT(a.error(), StartsWith("invalid args `region` for command `ocr_capture_region`: ")) << body;
    EXPECT_TRUE(ocr_capture_waiting()) << "nothing was handed over for " << body;
  }
  ocr_capture_arm(false);
}

TEST_F(CaptureRegionTest, EmpoweredWhileSignedOutWarnsAndAnswersLocally) {
  auto r = ocr_capture_region(region_, true);
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.error, kLocalError);
  EXPECT_EQ(r.region, region_);
  EXPECT_THAT(log_.text(), HasSubstr("WARN"));
  EXPECT_THAT(log_.text(), HasSubstr("[ocr/empowered] empowered requested without a verified session"));
  EXPECT_FALSE(empowered_ocr_available());
}

TEST_F(CaptureRegionTest, EmpoweredWhileSignedInRunsTheIndicatorAndAnswersTheCaptureFailure) {
  IndicatorRecorder rec;
  ai_indicator::ai_indicator_connect(rec.window());
  sign_in("user-1");
  ASSERT_TRUE(empowered_ocr_available());
  // This platform's cloud capture, once the indicator is on screen.
  CaptureSeams s;
  s.cloud_capture = [](const CaptureRegion&) -> core::Result<std::vector<uint8_t>> {
    while (!ai_indicator::ai_indicator_snapshot().shown) std::this_thread::sleep_for(1ms);
    return core::err(kCloudCaptureError);
  };
  ocr_capture_connect(s);
  auto r = ocr_capture_region(region_, true);
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.error, "screen capture is Windows-only");
  EXPECT_EQ(r.region, region_);
  EXPECT_EQ(rec.get(), (std::vector<std::string>{"running/ocr", "failed/ocr"}));
}

TEST_F(CaptureRegionTest, TheCloudExchangeAgainstTheLocalBackend) {
  start_backend();
  sign_in(user_id_);
  const auto png = text_png("HELLO WORLD");

  // Success: the transcript is cleaned.
  capture_png(png);
  auto ok = ocr_capture_region(region_, true);
  ASSERT_TRUE(ok.success) << ok.error.value_or("");
  EXPECT_EQ(ok.text, "Hello world.");
  EXPECT_EQ(ok.region, region_);
  EXPECT_THAT(log_.text(), HasSubstr("[ocr/empowered] ok: region=300x80 png_bytes=" + std::to_string(png.size())));
  EXPECT_THAT(log_.text(), ::testing::Not(HasSubstr("tok-ocr")));
  EXPECT_THAT(log_.text(), ::testing::Not(HasSubstr("HELLO")));

  // A bad image: the server's text.
  capture_png({1, 2, 3});
  auto bad = ocr_capture_region(region_, true);
  EXPECT_FALSE(bad.success);
  EXPECT_THAT(bad.error.value_or(""), StartsWith("invalid image: "));
  EXPECT_THAT(log_.text(), HasSubstr("server rejected: status=400 code=BAD_IMAGE"));

  // The user id must be the session's.
  capture_png(png);
  sign_in("someone-else");
  EXPECT_EQ(ocr_capture_region(region_, true).error, "HTTP 401");
}

TEST_F(CaptureRegionTest, CloudFailuresBecomeTheirTexts) {
  start_backend();
  sign_in(user_id_);
  capture_png(text_png("text"));
  struct Case {
    nlohmann::json fault;
    std::string error;
  };
  const Case cases[] = {
      {{{"status", 200}, {"body", {{"success", false}}}}, "HTTP 200"},
      {{{"status", 503}, {"body", {{"success", false}, {"error", "model overloaded"}, {"error_code", "BUSY"}}}},
       "model overloaded"},
      {{{"status", 502}, {"body", "<html>bad gateway</html>"}}, "Zozoderur IRO bad response (502)"},
      {{{"status", 200}, {"body", {{"success", "yes"}}}}, "Zozoderur IRO bad response (200)"},
  };
  for (const auto& c : cases) {
    faults({{"empowered-ocr", {{"*", c.fault}}}});
    EXPECT_EQ(ocr_capture_region(region_, true).error, c.error) << c.fault.dump();
  }
  EXPECT_THAT(log_.text(), HasSubstr("server rejected: status=503 code=BUSY error=model overloaded"));
}

TEST_F(CaptureRegionTest, ASlowServerTimesOutAndAnUnreachableOneFails) {
  start_backend();
  sign_in(user_id_);
  capture_png(text_png("text"), 200ms);
  // Longer than the client's limit, shorter than the server's grace at stop,
  // so the stalled handler ends before the backend goes away.
  faults({{"empowered-ocr", {{"*", {{"stallMs", 1000}}}}}});
  EXPECT_EQ(ocr_capture_region(region_, true).error, "Zozoderur IRO timed out");
  faults(nlohmann::json::object());

  backend_->stop();
  auto r = ocr_capture_region(region_, true);
  EXPECT_THAT(r.error.value_or(""), StartsWith("Zozoderur IRO request failed: "));
  EXPECT_THAT(log_.text(), HasSubstr("[ocr/empowered] request failed: "));
}

TEST_F(CaptureRegionTest, TheWarmUpIsSentOnlyWhenAvailable) {
  start_backend();
  empowered_ocr_warm();
  empowered_ocr_warm_wait();
  EXPECT_THAT(log_.text(), ::testing::Not(HasSubstr("warm-up")));
  app::log_set_min_level(app::LogLevel::Debug);
  sign_in(user_id_);
  empowered_ocr_warm();
  empowered_ocr_warm_wait();
  app::log_set_min_level(app::LogLevel::Info);
  EXPECT_THAT(log_.text(), HasSubstr("[ocr/empowered] warm-up: status=204 took_ms="));
}

TEST(OcrCommands, SmallCommands) {
  const auto& t = commands::command_table();
  EXPECT_EQ(dispatch(t, "ocr_models_available", "{}").json, "false");
  ocr_capture_arm(true);
  EXPECT_EQ(dispatch(t, "ocr_capture_cancel", "{}").json, "null");
  EXPECT_TRUE(ocr_capture_cancelled());
  EXPECT_FALSE(ocr_capture_waiting());
}

}  // namespace
}  // namespace quillon::ocr

// The catalog and the warm-up against the local backend and its faults.json:
// what each answer gives the front end and what the log says.
#include <gtest/gtest.h>

#include <fstream>

#include "../platform_macos/desktop_session_log.h"
#include "local_backend/functions.h"
#include "local_backend/local_backend.h"
#include "prettify/prettify_catalog.h"
#include "support/temp_dir.h"

namespace quillon::prettify {
namespace {

class CatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::log_set_min_level(app::LogLevel::Debug);
    local_backend::FunctionRegistry extra;
    // A stand-in that names no worker in its warm-up answer.
    local_backend::register_prettify_functions(extra);
    extra["prettify-quiet"] = extra["prettify"];
    extra["prettify-quiet"].options_worker.clear();
    auto b = local_backend::LocalBackend::start({dir_.path(), 0, "anon"}, &extra);
    ASSERT_TRUE(b.ok()) << b.error();
    backend_ = std::move(b).value();
    const int64_t far = 4102444800;  // 2100-01-01
    ASSERT_TRUE(backend_->store().put_sessions({{"tok1", "u1", far}}).ok());
    auto c = net::HttpClient::build({});
    ASSERT_TRUE(c.ok());
    client_ = *c;
  }
  void TearDown() override {
    backend_.reset();
    app::log_set_min_level(app::LogLevel::Info);
  }
  CatalogRequest request() {
    CatalogRequest r;
    r.verified = true;
    r.token = "tok1";
    r.user_id = "u1";
    r.url = backend_->url() + "/functions/v1/prettify";
    r.anon_key = "anon";
    r.client = [this]() -> core::Result<std::shared_ptr<net::HttpClient>> { return client_; };
    return r;
  }
  void fault(const nlohmann::json& catalog) {
    std::ofstream(dir_.path() / "faults.json") << nlohmann::json{{"prettify", {{"catalog", catalog}}}}.dump();
  }
  std::string answer(const CatalogRequest& r) {
    auto c = prettify_catalog_with(r);
    return c ? c->dump() : "error: " + c.error();
  }

  quillon::testing::SessionLogCapture log_;
  quillon::testing::TempDir dir_;
  std::unique_ptr<local_backend::LocalBackend> backend_;
  std::shared_ptr<net::HttpClient> client_;
};

TEST_F(CatalogTest, TheLocalBackendAnswersItsLimits) {
  EXPECT_EQ(answer(request()), R"({"limits":{"maxTextChars":12000,"maxDim":4096,"maxPixels":8388608}})");
  auto other = request();
  other.user_id = "someone-else";
  EXPECT_EQ(answer(other), "error: Prettify rejected the request (HTTP 401)") << "the user id must be the session's";
}

TEST_F(CatalogTest, NoRequestWithoutASession) {
  bool asked = false;
  auto r = request();
  r.client = [&]() -> core::Result<std::shared_ptr<net::HttpClient>> {
    asked = true;
    return client_;
  };
  r.verified = false;
  EXPECT_EQ(answer(r), "error: Not authenticated");
  r.verified = true;
  r.token.reset();
  EXPECT_EQ(answer(r), "error: Not signed in");
  r.token = "tok1";
  r.user_id.reset();
  EXPECT_EQ(answer(r), "error: Not signed in");
  EXPECT_FALSE(asked);
  r.user_id = "u1";
  r.client = []() -> core::Result<std::shared_ptr<net::HttpClient>> { return core::err("Invalid proxy URL: bad"); };
  EXPECT_EQ(answer(r), "error: Invalid proxy URL: bad");
}

TEST_F(CatalogTest, EachBadAnswerGetsItsError) {
  const std::string long_body = R"({"success":false,"error":"quota spent","pad":")" + std::string(900, 'x') + "\"}";
  struct Case {
    nlohmann::json fault;
    std::string answer;
  };
  const Case cases[] = {
      {{{"status", 200}, {"body", {{"limits", {{"maxDim", 1}}}}}}, "error: Prettify rejected the request (HTTP 200)"},
      {{{"status", 200}, {"body", {{"success", false}, {"error", "busy"}}}}, "error: busy"},
      {{{"status", 500}, {"body", nlohmann::json::parse(long_body)}}, "error: quota spent"},
      {{{"status", 502}, {"body", "<html>bad gateway</html>"}}, "error: Prettify returned an unreadable response (502)"},
      {{{"status", 200}, {"body", {{"success", true}}}}, R"({"limits":null})"},
      {{{"status", 200}, {"body", {{"success", true}, {"limits", nlohmann::json::object()}}}},
       R"({"limits":{"maxTextChars":0,"maxDim":0,"maxPixels":0}})"},
      {{{"status", 200}, {"body", {{"success", true}, {"limits", "big"}}}},
       "error: Prettify returned a malformed catalog response"},
      {{{"status", 200}, {"body", {{"success", true}, {"limits", {{"maxDim", "wide"}}}}}},
       "error: Prettify returned a malformed catalog response"},
  };
  for (const auto& c : cases) {
    fault(c.fault);
    EXPECT_EQ(answer(request()), c.answer) << c.fault.dump().substr(0, 120);
  }
  const std::string log = log_.text();
  EXPECT_NE(log.find("[prettify] catalog rejected: status=200 code=None"), std::string::npos);
  EXPECT_NE(log.find("[prettify] catalog rejected: status=500 code=None"), std::string::npos);
  // Only an answer outside 2xx logs its body, cut at 800 characters.
  const size_t body = log.find("[prettify] catalog error body was: ");
  ASSERT_NE(body, std::string::npos);
  const size_t line_end = log.find('\n', body);
  EXPECT_EQ(line_end - body - std::string("[prettify] catalog error body was: ").size(), 800u);
  EXPECT_EQ(log.find("catalog error body was", line_end), std::string::npos);
  EXPECT_NE(log.find("[prettify] catalog unparseable response (502): "), std::string::npos);
  EXPECT_NE(log.find("[prettify] catalog response did not decode: Data at line 1 col "), std::string::npos);
}

TEST_F(CatalogTest, AnUnreachableServiceAndTheWarmUp) {
  auto r = request();
  const std::string url = backend_->url();
  backend_.reset();
  r.url = url + "/functions/v1/prettify";
  auto gone = prettify_catalog_with(r);
  ASSERT_FALSE(gone.ok());
  EXPECT_TRUE(gone.error().starts_with("Prettify could not be reached (")) << gone.error();
  EXPECT_NE(log_.text().find("[prettify] catalog request failed: "), std::string::npos);
  prettify_warmup_with(r.url, "anon", client_);
  EXPECT_NE(log_.text().find("[prettify] warm-up failed: "), std::string::npos);
}

TEST_F(CatalogTest, TheWarmUpNamesTheWorkerOrADash) {
  prettify_warmup_with(backend_->url() + "/functions/v1/prettify", "anon", client_);
  prettify_warmup_with(backend_->url() + "/functions/v1/prettify-quiet", "anon", client_);
  prettify_warmup_with(backend_->url() + "/functions/v1/prettify", "anon", core::err("no client"));
  const std::string log = log_.text();
  EXPECT_NE(log.find("[prettify] warm-up: status=204 worker=local took_ms="), std::string::npos) << log;
  EXPECT_NE(log.find("[prettify] warm-up: status=204 worker=- took_ms="), std::string::npos);
  EXPECT_EQ(log.find("warm-up failed"), std::string::npos) << "no client: nothing is logged";
}

}  // namespace
}  // namespace quillon::prettify

#include <cstdlib>

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include "../app/env_guard.h"
#include "net/http_client.h"
#include "net/loopback_server.h"
#include "net/loopback_proxy.h"
#include "support/http_client.h"

namespace quillon::net {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(ProxyUrl, AcceptsProxyUrlsAndRefusesOthersWithReason) {
  for (const char* ok : {"http://proxy:8080", "https://proxy.example:443/", "socks5://u:p@10.0.0.1:1080",
                         "socks5h://h:1", "http://[::1]:3128", "HTTP://h", "http://us%40r:p@ss@h:1"}) {
    EXPECT_TRUE(proxy_url_check(ok).ok()) << ok;
  }
  struct Bad {
    const char* url;
    const char* reason;
  } bad[] = {
      {"proxy:8080", "relative URL without a base"},
      {"", "relative URL without a base"},
      {"ftp://h:21", "unsupported proxy scheme `ftp`"},
      {"http://:80", "empty host"},
      {"http://h:99999", "invalid port number"},
      {"http://h:x", "invalid port number"},
      {"http://h:", "invalid port number"},
      {"http://h /", "invalid character in URL"},
      {"http://h:1/path", "a proxy URL has no path, query or fragment"},
  };
  for (const auto& b : bad) {
    auto r = proxy_url_check(b.url);
    ASSERT_FALSE(r.ok()) << b.url;
    EXPECT_EQ(r.error(), b.reason) << b.url;
  }
}

TEST(ProxyUrl, CredentialsAreRemovedForPrinting) {
  EXPECT_EQ(url_without_credentials("http://user:secret@proxy:8080"), "http://proxy:8080");
  EXPECT_EQ(url_without_credentials("socks5://a:b@c@h:1/x?y"), "socks5://h:1/x?y");
  EXPECT_EQ(url_without_credentials("http://proxy:8080/a@b"), "http://proxy:8080/a@b");
  EXPECT_EQ(url_without_credentials("not a url"), "not a url");
}

TEST(HttpStatus, ReasonPhrases) {
  EXPECT_EQ(http_status_text(502), "502 Bad Gateway");
  EXPECT_EQ(http_status_text(503), "503 Service Unavailable");
  EXPECT_EQ(http_status_text(599), "599 <unknown status code>");
}

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = LoopbackServer::start(0, [this](const HttpRequest& r) { return handle(r); }, "test-http");
    ASSERT_TRUE(s.ok()) << s.error();
    server_ = std::move(*s);
    base_ = "http://127.0.0.1:" + std::to_string(server_->port());
  }
  HttpResponse handle(const HttpRequest& r) {
    if (r.path == "/redirect") {
      HttpResponse res = HttpResponse::text(302, "");
      res.headers.emplace_back("Location", "/echo?from=redirect");
      return res;
    }
    if (r.path == "/status") return HttpResponse::text(std::stoi(r.query_param("code").value_or("500")), "x");
    nlohmann::json j = {{"method", r.method}, {"target", r.target}, {"body", r.body},
                        {"x-test", r.header("x-test")}, {"ct", r.header("content-type")}};
    HttpResponse res = HttpResponse::json(200, j.dump());
    res.headers.emplace_back("X-Reply", "yes");
    return res;
  }
  std::unique_ptr<LoopbackServer> server_;
  std::string base_;
};

TEST_F(HttpClientTest, SendsRequestsAndReadsWholeResponses) {
  auto client = HttpClient::build({});
  ASSERT_TRUE(client.ok());
  auto get = (*client)->send({"GET", base_ + "/echo?a=1", {{"X-Test", "t"}}, {}});
  ASSERT_TRUE(get.ok()) << get.error();
  EXPECT_EQ(get->status, 200);
  EXPECT_EQ(get->header("x-reply"), "yes");
  auto j = nlohmann::json::parse(get->body);
  EXPECT_EQ(j["method"], "GET");
  EXPECT_EQ(j["target"], "/echo?a=1");
  EXPECT_EQ(j["x-test"], "t");

  auto post = (*client)->send({"POST", base_ + "/echo", {{"Content-Type", "application/json"}}, "{\"k\":1}"});
  ASSERT_TRUE(post.ok()) << post.error();
  j = nlohmann::json::parse(post->body);
  EXPECT_EQ(j["method"], "POST");
  EXPECT_EQ(j["body"], "{\"k\":1}");
  EXPECT_EQ(j["ct"], "application/json");

  auto redirected = (*client)->send({"GET", base_ + "/redirect", {}, {}});
  ASSERT_TRUE(redirected.ok());
  EXPECT_EQ(nlohmann::json::parse(redirected->body)["target"], "/echo?from=redirect");

  auto status = (*client)->send({"GET", base_ + "/status?code=503", {}, {}});
  ASSERT_TRUE(status.ok());  // any status is a response
  EXPECT_EQ(status->status, 503);
}

TEST_F(HttpClientTest, NoResponseIsAnErrorNamingTheUrl) {
  auto client = HttpClient::build({});
  ASSERT_TRUE(client.ok());
  quillon::testing::DeadPort dead;
  auto r = (*client)->send({"GET", dead.url() + "/x", {}, {}});
  ASSERT_FALSE(r.ok());
  EXPECT_THAT(r.error(), StartsWith("error sending request for url (" + dead.url() + "/x): "));
}

TEST_F(HttpClientTest, ProxyCarriesEveryRequestWithBasicAuthFromTheUrl) {
  quillon::testing::LoopbackProxy proxy("Basic dTpw");  // "u:p"
  auto client = HttpClient::build({"http://u:p@127.0.0.1:" + std::to_string(proxy.port()), std::nullopt});
  ASSERT_TRUE(client.ok()) << client.error();
  auto r = (*client)->send({"GET", base_ + "/echo?via=proxy", {}, {}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(nlohmann::json::parse(r->body)["target"], "/echo?via=proxy");
  ASSERT_FALSE(proxy.request_lines().empty());
  EXPECT_EQ(proxy.request_lines()[0], "GET " + base_ + "/echo?via=proxy HTTP/1.1");

  // Wrong credentials: the proxy's 407 comes back as the response.
  auto wrong = HttpClient::build({"http://u:bad@127.0.0.1:" + std::to_string(proxy.port()), std::nullopt});
  auto denied = (*wrong)->send({"GET", base_ + "/echo", {}, {}});
  ASSERT_TRUE(denied.ok()) << denied.error();
  EXPECT_EQ(denied->status, 407);
}

TEST_F(HttpClientTest, EnvironmentProxyIsIgnoredAndInvalidProxyRefused) {
  quillon::testing::DeadPort dead;
  EnvGuard env("http_proxy", dead.url());
  EnvGuard env2("HTTP_PROXY", dead.url());
  auto client = HttpClient::build({});
  auto r = (*client)->send({"GET", base_ + "/echo", {}, {}});
  ASSERT_TRUE(r.ok()) << r.error();

  auto bad = HttpClient::build({"nonsense", std::nullopt});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "relative URL without a base");
}

}  // namespace
}  // namespace quillon::net

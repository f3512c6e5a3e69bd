#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/host/control_server.h"
#include "platform/host/desktop_routes.h"
#include "platform/host/open_tool.h"
#include "platform/host/pasteboard.h"
#include "platform/host/permissions.h"

namespace quillon::platform::host {
namespace {

class DesktopRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("DISPLAY");
    register_desktop_control_routes();
    permissions_host().reset();
    general_pasteboard_host().reset();
    reset_open_tool();
  }
  void TearDown() override { SetUp(); }

  static ControlResponse call(std::string method, std::string path, std::string body = "") {
    return control_dispatch({std::move(method), std::move(path), "", std::move(body)});
  }
};

TEST_F(DesktopRoutesTest, PermissionsRouteSetsOnlyTheGivenStates) {
  auto r = call("POST", "/permissions", R"({"listenEvent": false, "secureInput": true})");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, nlohmann::json::parse(R"({"accessibility":true,"listenEvent":false,"secureInput":true})"));
  EXPECT_TRUE(permissions_host().ax_is_process_trusted());
  EXPECT_FALSE(permissions_host().preflight_listen_event_access());
  EXPECT_TRUE(permissions_host().is_secure_event_input_enabled());

  // A bad value changes nothing, not even the good members next to it.
  r = call("POST", "/permissions", R"({"accessibility": false, "secureInput": "off"})");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body["error"], "secureInput must be a boolean");
  EXPECT_TRUE(permissions_host().ax_is_process_trusted());
  EXPECT_EQ(call("POST", "/permissions", "{not json").status, 400);
  EXPECT_EQ(call("POST", "/permissions", "[]").status, 400);
}

TEST_F(DesktopRoutesTest, StateShowsThePasteboardAndTheOpenedTools) {
  auto empty = call("GET", "/state");
  EXPECT_EQ(empty.body["pasteboard"],
            nlohmann::json::parse(R"({"changeCount":0,"types":[],"text":null})"));
  EXPECT_EQ(empty.body["opened"], nlohmann::json::array());

  general_pasteboard_host().third_party_copy({html_item("<b>hi</b>", "hi"), png_item({1, 2})});
  ASSERT_TRUE(open_tool_start({"/tmp/report.pdf"}).ok());
  ASSERT_TRUE(open_tool_start({"-a", "Notes"}).ok());
  auto s = call("GET", "/state").body;
  EXPECT_EQ(s["pasteboard"]["changeCount"], 1);
  EXPECT_EQ(s["pasteboard"]["types"], nlohmann::json::parse(R"(["public.html","public.utf8-plain-text","public.png"])"));
  EXPECT_EQ(s["pasteboard"]["text"], "hi");
  EXPECT_EQ(s["opened"], nlohmann::json::parse(
                             R"([{"tool":"open","argv":["/tmp/report.pdf"]},{"tool":"open","argv":["-a","Notes"]}])"));

  // A failed start is not recorded.
  set_open_tool_failure("No such file or directory");
  EXPECT_FALSE(open_tool_start({"/x"}).ok());
  EXPECT_EQ(opened_records().size(), 2u);
}

TEST_F(DesktopRoutesTest, PasteboardRouteReplacesThePasteboardWithOneItem) {
  auto r = call("POST", "/pasteboard", R"({"text": "Hello", "html": "<b>Hello</b>"})");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body["changeCount"], 1);
  EXPECT_EQ(r.body["text"], "Hello");
  auto items = general_pasteboard_host().items();
  ASSERT_EQ(items.size(), 1u);
  ASSERT_NE(items[0].data_for(uti::kHtml), nullptr);
  EXPECT_EQ(std::string(items[0].data_for(uti::kHtml)->begin(), items[0].data_for(uti::kHtml)->end()), "<b>Hello</b>");

  // A bad member changes nothing; an empty body empties the pasteboard.
  r = call("POST", "/pasteboard", R"({"text": "x", "rtf": 5})");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body["error"], "rtf must be a string");
  EXPECT_EQ(general_pasteboard_host().change_count(), 1);
  r = call("POST", "/pasteboard", "{}");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body["types"], nlohmann::json::array());
  EXPECT_EQ(r.body["changeCount"], 2);
}

}  // namespace
}  // namespace quillon::platform::host

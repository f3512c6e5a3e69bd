// POST /apps with windows and options, and the apps' windows in GET /state;
// the window list and Accessibility of the host built from them.
#include <gtest/gtest.h>

#include "platform/host/accessibility.h"
#include "platform/host/apps.h"
#include "platform/host/input_routes.h"
#include "platform/host/window_list.h"

using namespace quillon::platform::host;

namespace {

class WindowsRoutes : public ::testing::Test {
 protected:
  void SetUp() override { apps_reset(); }
  void TearDown() override { apps_reset(); }
  ControlResponse post(const std::string& body) { return handle_post_apps({"POST", "/apps", "", body}); }
};

TEST_F(WindowsRoutes, WindowsFrontToBackWithElementsAndOptions) {
  auto r = post(R"({"bundleId":"com.example.a","name":"A","windows":[
      {"title":"Front","frame":[10,20,300,200],"elements":[{"role":"AXButton","frame":[12,22,50,20],"title":"OK"}]},
      {"title":"Back","frame":{"x":0,"y":0,"width":400,"height":300},"minimized":true}],
      "options":{"ignoreCopy":true,"axDelayMs":200}})");
  ASSERT_EQ(r.status, 200) << r.body.dump();
  int32_t pid = r.body["pid"];
  nlohmann::json state;
  contribute_apps(state);
  auto windows = state["apps"][0]["windows"];
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[0]["title"], "Front");
  EXPECT_EQ(windows[0]["order"], 0);
  EXPECT_EQ(windows[0]["frame"]["width"], 300);
  EXPECT_EQ(windows[1]["minimized"], true);

  // Accessibility: a slow app fails a 0.15 s call and answers a 0.5 s one.
  AxElement app = ax_create_application(pid);
  AxValue v;
  ax_set_messaging_timeout(app, 0.15);
  EXPECT_EQ(ax_copy_attribute_value(app, "AXWindows", v), kAxErrorCannotComplete);
  ax_set_messaging_timeout(app, 0.5);
  ASSERT_EQ(ax_copy_attribute_value(app, "AXWindows", v), kAxErrorSuccess);
  auto list = std::get<std::vector<AxElement>>(v);
  ASSERT_EQ(list.size(), 2u);
  list[0].timeout = 0.5;
  ASSERT_EQ(ax_copy_attribute_value(list[0], "AXChildren", v), kAxErrorSuccess);
  auto children = std::get<std::vector<AxElement>>(v);
  ASSERT_EQ(children.size(), 1u);
  children[0].timeout = 0.5;
  ASSERT_EQ(ax_copy_attribute_value(children[0], "AXTitle", v), kAxErrorSuccess);
  EXPECT_EQ(std::get<std::string>(v), "OK");

  // The minimised window is off screen.
  EXPECT_EQ(host_window_list(kWindowListOnScreenOnly, 0).size(), 1u);
  EXPECT_EQ(host_window_list(kWindowListExcludeDesktopElements, 0).size(), 2u);
}

TEST_F(WindowsRoutes, BadWindowsAndOptionsAreRefused) {
  for (const char* body : {R"({"bundleId":"a","windows":{}})", R"({"bundleId":"a","windows":[{"title":"x"}]})",
                           R"({"bundleId":"a","windows":[{"frame":[0,0,1]}]})",
                           R"({"bundleId":"a","options":{"ignoreCopy":1}})",
                           R"({"bundleId":"a","options":{"axDelayMs":-5}})"}) {
    EXPECT_EQ(post(body).status, 400) << body;
  }
  EXPECT_TRUE(apps_list().empty());
}

TEST_F(WindowsRoutes, SizeWritesKeepTheMinimumAndFieldRangesSelect) {
  AppLaunch l{"com.example.a", "A", "hello world", true};
  AppWindowSpec w;
  w.min_width = 500;
  w.min_height = 100;
  l.windows = {w};
  auto pid = apps_launch(l);
  ASSERT_TRUE(pid.ok());
  int32_t n = apps_by_pid(*pid)->windows[0].number;
  AxElement window{AxKind::Window, *pid, n, 0, 0};
  EXPECT_EQ(ax_set_attribute_value(window, "AXSize", AxSize{200, 300}), kAxErrorSuccess);
  AxValue v;
  ASSERT_EQ(ax_copy_attribute_value(window, "AXSize", v), kAxErrorSuccess);
  EXPECT_EQ(std::get<AxSize>(v).width, 500);
  EXPECT_EQ(std::get<AxSize>(v).height, 300);
  ASSERT_TRUE(apps_set_enhanced_ui(*pid, true));
  EXPECT_EQ(ax_set_attribute_value(window, "AXPosition", AxPoint{1, 1}), kAxErrorCannotComplete);

  AxElement field{AxKind::TextField, *pid, 0, 0, 0};
  EXPECT_EQ(ax_set_attribute_value(field, "AXSelectedTextRange", AxRange{6, 5}), kAxErrorSuccess);
  ASSERT_EQ(ax_copy_attribute_value(field, "AXSelectedText", v), kAxErrorSuccess);
  EXPECT_EQ(std::get<std::string>(v), "world");
  ASSERT_EQ(ax_copy_parameterized_attribute_value(field, "AXStringForRange", AxRange{0, 5}, v), kAxErrorSuccess);
  EXPECT_EQ(std::get<std::string>(v), "hello");
}

}  // namespace

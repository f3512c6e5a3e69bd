// The desktop behind the host's calls: which desktop answers, the scoped
// setter, the model's control routes on another desktop, and the choice of
// desktop at start.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "support/fake_desktop.h"
#include "platform/host/apps.h"
#include "platform/host/caps_lock.h"
#include "platform/host/control_server.h"
#include "platform/host/desktop.h"
#include "platform/host/desktop_chooser.h"
#include "platform/host/desktop_routes.h"
#include "platform/host/displays.h"
#include "platform/host/event_post.h"
#include "platform/host/input_routes.h"
#include "platform/host/keyboard_layout.h"
#include "platform/host/pasteboard.h"
#include "platform/host/pasteboard_library.h"
#include "platform/host/permissions.h"
#include "platform/host/sim_desktop.h"
#include "platform/host/window_list.h"

namespace quillon::platform::host {
namespace {


bool logged(const FakeDesktop& fake, const std::string& call) {
  auto calls = fake.calls();
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

TEST(DesktopSeam, TheModelAnswersUntilAnotherDesktopIsInstalled) {
  EXPECT_NE(sim_desktop(), nullptr);
  EXPECT_EQ(desktop().name(), "sim");
  auto fake = std::make_shared<FakeDesktop>();
  {
    ScopedDesktop scoped(fake);
    EXPECT_EQ(&desktop(), fake.get());
    EXPECT_EQ(sim_desktop(), nullptr);
  }
  EXPECT_NE(sim_desktop(), nullptr);
}

TEST(DesktopSeam, ScopedDesktopsNestAndEachPutsBackTheOneBefore) {
  Desktop* start = &desktop();
  auto outer = std::make_shared<FakeDesktop>();
  auto inner = std::make_shared<FakeDesktop>();
  {
    ScopedDesktop a(outer);
    {
      ScopedDesktop b(inner);
      EXPECT_EQ(&desktop(), inner.get());
    }
    EXPECT_EQ(&desktop(), outer.get());
    // Resetting inside a scope gives the model; the scope still restores its own.
    set_desktop(nullptr);
    EXPECT_NE(sim_desktop(), nullptr);
  }
  EXPECT_EQ(&desktop(), start);
}

// Each service's calls as the platform layer makes them reach the desktop in
// use, not the model.
TEST(DesktopSeam, TheHostCallsReachTheDesktopInUse) {
  auto fake = std::make_shared<FakeDesktop>();
  ScopedDesktop scoped(fake);
  struct Case {
    const char* call;
    std::function<bool()> answered_by_fake;
  };
  const Case cases[] = {
      {"input.post", [] { return event_post(TapLocation::HID, std::make_shared<Event>()) == FakeDesktop::kTicket; }},
      {"input.cursor_location", [] { return hid_cursor_location().x == -7; }},
      {"input.set_swallowable_keys",
       [] {
         event_taps_set_swallowable_keys({.all = false, .keycodes = {49}});
         return true;
       }},
      {"input.tap_create",
       [] {
         return !event_tap_create(TapLocation::Session, TapPlacement::HeadInsert, TapOptions::Default, ~0ull,
                                  [](TapProxy, uint32_t, EventRef e, void*) { return e; }, nullptr);
       }},
      {"layouts.hardware_type", [] { return keyboard_hardware_type() == FakeDesktop::kHardwareType; }},
      {"layouts.current_input_source", [] { return copy_current_keyboard_layout_input_source() == nullptr; }},
      {"pasteboard.library_get_text",
       [] {
         auto text = clipboard_library_get_text();
         return text && *text == "fake text";
       }},
      {"accessibility.system_wide_timeout", [] { return ax_system_wide_timeout() == FakeDesktop::kTimeout; }},
      {"accessibility.copy_attribute_value",
       [] {
         AxValue v;
         return ax_copy_attribute_value(ax_create_system_wide(), "AXFocusedApplication", v) == kAxErrorNoValue;
       }},
      {"window_server.own_pid", [] { return apps_own_pid() == FakeDesktop::kOwnPid; }},
      {"window_server.window_list", [] { return host_window_list(kWindowListOnScreenOnly, 0).empty(); }},
      {"displays.display_bounds", [] { return cg_display_bounds(1).width == 3; }},
      {"caps_lock.get_matching_service",
       [] { return io_service_get_matching_service("IOHIDSystem") == FakeDesktop::kService; }},
      {"native_windows.windows", [] { return native_windows().empty(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_TRUE(c.answered_by_fake());
    EXPECT_TRUE(logged(*fake, c.call));
  }
}

class ModelRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    register_desktop_control_routes();
    register_input_control_routes();
    general_pasteboard_host().reset();
    permissions_host().reset();
  }
  void TearDown() override {
    general_pasteboard_host().reset();
    permissions_host().reset();
  }
  static ControlResponse call(std::string method, std::string path, std::string body = "") {
    return control_dispatch({std::move(method), std::move(path), "", std::move(body)});
  }
};

// The routes that drive the model refuse while another desktop is in use,
// and leave the model as it was.
TEST_F(ModelRoutes, AnswerNotImplementedOnAnotherDesktop) {
  struct Route {
    const char* path;
    const char* body;
  };
  const Route routes[] = {{"/pasteboard", R"({"text":"copied"})"},
                          {"/permissions", R"({"accessibility":false})"},
                          {"/apps", R"({"launch":{"bundleId":"com.example.x","name":"X"}})"},
                          {"/keys", R"({"text":"a"})"},
                          {"/displays", R"({"displays":[]})"},
                          {"/pointer", R"({"x":5,"y":5})"}};
  {
    ScopedDesktop scoped(std::make_shared<FakeDesktop>());
    for (const Route& r : routes) {
      SCOPED_TRACE(r.path);
      ControlResponse res = call("POST", r.path, r.body);
      EXPECT_EQ(res.status, 501);
      EXPECT_EQ(res.body.value("error", ""), "simulated desktop only");
    }
    EXPECT_EQ(general_pasteboard_host().change_count(), 0);
    EXPECT_TRUE(permissions_host().ax_is_process_trusted());
  }
  // The same route works again on the model.
  ControlResponse res = call("POST", "/pasteboard", R"({"text":"copied"})");
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(general_pasteboard_host().string_for_type(uti::kPlainText), "copied");
}

TEST_F(ModelRoutes, StateLeavesOutTheModelOnAnotherDesktop) {
  general_pasteboard_host().third_party_copy_text("model text");
  EXPECT_EQ(call("GET", "/state").body["pasteboard"].value("text", ""), "model text");
  ScopedDesktop scoped(std::make_shared<FakeDesktop>());
  nlohmann::json state = call("GET", "/state").body;
  EXPECT_TRUE(state["pasteboard"]["text"].is_null());
  EXPECT_FALSE(state.contains("apps"));
  EXPECT_FALSE(state.contains("displays"));
}

// The choice at start: QUILLON_DESKTOP, DISPLAY and QUILLON_HOST_CONTROL,
// with and without an X11 desktop in the build, and one that fails to start.
TEST(DesktopChooser, ChoosesByTheEnvironment) {
  auto fake = std::make_shared<FakeDesktop>();
  const std::vector<DesktopMaker> with_x11 = {
      {"x11", [fake]() -> core::Result<std::shared_ptr<Desktop>> { return std::shared_ptr<Desktop>(fake); }}};
  const std::vector<DesktopMaker> failing_x11 = {
      {"x11", []() -> core::Result<std::shared_ptr<Desktop>> { return core::err("cannot open display :9"); }}};
  const std::vector<DesktopMaker> without_x11 = {};
  const std::vector<DesktopMaker> x11_not_default = {
      {"x11", [fake]() -> core::Result<std::shared_ptr<Desktop>> { return std::shared_ptr<Desktop>(fake); }, false}};

  struct Case {
    const char* what;
    const std::vector<DesktopMaker>* makers;
    std::optional<std::string> desktop;
    bool display, control;
    const char* chosen;
    const char* error;  // a part of the error line; null: none
  };
  const Case cases[] = {
      {"default with a display", &with_x11, std::nullopt, true, false, "x11", nullptr},
      {"default without a display", &with_x11, std::nullopt, false, false, "sim", nullptr},
      {"a control server keeps the model", &with_x11, std::nullopt, true, true, "sim", nullptr},
      {"sim asked by name", &with_x11, "sim", true, false, "sim", nullptr},
      {"x11 asked with a control server", &with_x11, "x11", true, true, "x11", nullptr},
      {"x11 asked without a display", &with_x11, "x11", false, false, "x11", nullptr},
      {"x11 not built, by default", &without_x11, std::nullopt, true, false, "sim", nullptr},
      {"x11 built but not picked by default", &x11_not_default, std::nullopt, true, false, "sim", nullptr},
      {"x11 not picked by default, asked", &x11_not_default, "x11", true, false, "x11", nullptr},
      {"x11 not built, asked", &without_x11, "x11", true, false, "sim", "this build has no X11 desktop"},
      {"x11 fails to start", &failing_x11, std::nullopt, true, false, "sim", "cannot open display :9"},
      {"x11 asked and fails", &failing_x11, "x11", true, false, "sim", "the x11 desktop failed to start"},
      {"unknown name", &with_x11, "wayland", true, false, "sim", "unknown QUILLON_DESKTOP 'wayland'"},
      {"names are exact", &with_x11, "X11", true, false, "sim", "unknown QUILLON_DESKTOP 'X11'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DesktopChoice choice = choose_desktop(*c.makers, {.desktop = c.desktop, .display = c.display, .control = c.control});
    EXPECT_EQ(choice.name, c.chosen);
    if (std::string(c.chosen) == "sim") EXPECT_EQ(choice.desktop, nullptr);
    else EXPECT_EQ(choice.desktop.get(), fake.get());
    if (c.error) {
      ASSERT_TRUE(choice.error.has_value());
      EXPECT_NE(choice.error->find(c.error), std::string::npos) << *choice.error;
      EXPECT_NE(choice.error->find("running on the simulated desktop"), std::string::npos) << *choice.error;
    } else {
      EXPECT_FALSE(choice.error.has_value()) << *choice.error;
    }
  }
}

}  // namespace
}  // namespace quillon::platform::host

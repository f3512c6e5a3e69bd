#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "context/generated_context.h"
#include "shell/builder.h"
#include "shell/plugins.h"
#include "shell/windows.h"

using namespace quillon;
using namespace quillon::shell;
using nlohmann::json;

namespace {

App& plugin_app() {
  static App* app = [] {
    Builder b;
    auto built = b.build(context::generated_context_build());
    if (!built) abort();
    return built->release();
  }();
  return *app;
}

struct Delivered {
  std::string from, event;
  json payload;
  std::optional<std::string> target;
};

InvokeReply call(const std::string& command, const std::string& label, const json& args,
                 std::vector<Delivered>* delivered = nullptr) {
  Invocation inv{command, label, args.dump(), false};
  return plugin_invoke(plugin_app(), inv,
                       [&](const std::string& from, const std::string& event, const json& payload,
                           const std::optional<std::string>& target) {
                         if (delivered) delivered->push_back({from, event, payload, target});
                       });
}

std::shared_ptr<Window> make_window(const std::string& label) {
  window_destroy(label);
  WindowBuildSpec s;
  s.label = label;
  s.page = label + ".html";
  s.width = 300;
  s.height = 200;
  return *window_build(s);
}

}  // namespace

TEST(PluginCommands, CommandsOutsideThePermissionSetAreRefusedWithTheAclText) {
  struct Case {
    const char* command;
    const char* label;
  } cases[] = {{"plugin:window|close", "main"},
               {"plugin:process|exit", "main"},
               {"plugin:fs|read_file", "main"},
               {"plugin:event|listen", "image-paster-overlay"},
               {"plugin:window|hide", "image-paster-overlay"},
               {"plugin:event|emit", "Main"},
               {"plugin:nonsense", "main"}};
  for (const auto& c : cases) {
    std::vector<Delivered> delivered;
    auto r = call(c.command, c.label, json{{"event", "x"}}, &delivered);
    EXPECT_FALSE(r.ok) << c.command;
    EXPECT_EQ(r.json, json(std::string("Command ") + c.command + " not allowed by ACL").dump()) << c.command;
    EXPECT_TRUE(delivered.empty());
  }
}

TEST(PluginCommands, EmitAndEmitToReachTheBackEndFromTheCallingLabel) {
  std::vector<Delivered> d;
  auto r = call("plugin:event|emit", "remember-flash", json{{"event", "window-ready"}, {"payload", {{"label", "remember-flash"}}}}, &d);
  EXPECT_TRUE(r.ok) << r.json;
  EXPECT_EQ(r.json, "null");
  r = call("plugin:event|emit_to", "main", json{{"target", "popup"}, {"event", "skin-changed"}, {"payload", "dark"}}, &d);
  EXPECT_TRUE(r.ok) << r.json;
  r = call("plugin:event|emit_to", "main", json{{"target", {{"kind", "WebviewWindow"}, {"label", "popup"}}}, {"event", "e"}}, &d);
  EXPECT_TRUE(r.ok) << r.json;
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0].from, "remember-flash");
  EXPECT_EQ(d[0].event, "window-ready");
  EXPECT_EQ(d[0].payload, (json{{"label", "remember-flash"}}));
  EXPECT_FALSE(d[0].target.has_value());
  EXPECT_EQ(d[1].target, "popup");
  EXPECT_EQ(d[1].payload, "dark");
  EXPECT_EQ(d[2].target, "popup");
  EXPECT_TRUE(d[2].payload.is_null());
  // Bad arguments run nothing.
  EXPECT_FALSE(call("plugin:event|emit", "main", json{{"payload", 1}}, &d).ok);
  EXPECT_FALSE(call("plugin:event|emit_to", "main", json{{"event", "x"}}, &d).ok);
  Invocation raw{"plugin:event|emit", "main", "not json", false};
  EXPECT_FALSE(plugin_invoke(plugin_app(), raw, nullptr).ok);
  EXPECT_EQ(d.size(), 3u);
  auto a = call("plugin:event|listen", "main", json{{"event", "x"}});
  auto b = call("plugin:event|listen", "main", json{{"event", "x"}});
  EXPECT_TRUE(a.ok && b.ok);
  EXPECT_NE(a.json, b.json);
}

TEST(PluginCommands, WindowCommandsActOnTheCallingLabelsOwnWindow) {
  auto flash = make_window("plugin-test-flash");
  auto other = make_window("plugin-test-other");
  // The test labels are not granted; drive the window commands through a granted label.
  window_destroy("remember-flash");
  WindowBuildSpec s;
  s.label = "remember-flash";
  s.page = "remember-flash.html";
  s.width = 48;
  s.height = 48;
  auto w = *window_build(s);
  EXPECT_TRUE(call("plugin:window|show", "remember-flash", json::object()).ok);
  EXPECT_TRUE(w->visible());
  EXPECT_EQ(call("plugin:window|is_visible", "remember-flash", json::object()).json, "true");
  EXPECT_TRUE(call("plugin:window|set_position", "remember-flash", json{{"value", {{"Physical", {{"x", 40}, {"y", 50}}}}}}).ok);
  EXPECT_EQ(json::parse(call("plugin:window|outer_position", "remember-flash", json::object()).json), (json{{"x", 40}, {"y", 50}}));
  EXPECT_TRUE(call("plugin:window|set_size", "remember-flash", json{{"value", {{"Physical", {{"width", 96}, {"height", 96}}}}}}).ok);
  EXPECT_EQ(w->frame().width, 96);
  EXPECT_TRUE(call("plugin:window|hide", "remember-flash", json::object()).ok);
  EXPECT_FALSE(w->visible());
  EXPECT_FALSE(other->visible());
  EXPECT_FALSE(call("plugin:window|set_position", "remember-flash", json{{"value", "left"}}).ok);
  // A granted label without an open window.
  window_destroy("tether-prompt");
  auto missing = call("plugin:window|show", "tether-prompt", json::object());
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.json, json("window not found: tether-prompt").dump());
  window_destroy("remember-flash");
  window_destroy("plugin-test-flash");
  window_destroy("plugin-test-other");
}

TEST(PluginCommands, AppCommandsAnswerTheApplicationsIdentity) {
  EXPECT_EQ(call("plugin:app|version", "main", json::object()).json, json(context::kVersion).dump());
  EXPECT_EQ(call("plugin:app|name", "popup", json::object()).json, json(context::kProductName).dump());
  EXPECT_EQ(call("plugin:app|identifier", "main", json::object()).json, json(context::kIdentifier).dump());
  auto r = call("plugin:app|version", "image-paster-overlay", json::object());
  EXPECT_FALSE(r.ok);
}

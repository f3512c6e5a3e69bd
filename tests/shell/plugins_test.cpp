#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "context/generated_context.h"
#include "platform/host/dialogs.h"
#include "platform/host/open_tool.h"
#include "shell/builder.h"
#include "shell/plugin_dialog.h"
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

TEST(PluginCommands, ShellOpenHandsOnlyWebAndMailAddressesToTheOpenTool) {
  platform::host::reset_open_tool();
  struct Case {
    const char* path;
    bool opened;
  } cases[] = {{"https://zorva.app/download", true}, {"http://127.0.0.1:9/x", true},   {"mailto:help@zorva.app", true},
               {"/etc/passwd", false},                {"file:///etc/passwd", false},   {"-a Terminal", false},
               {"https://", false},                   {"https://a b", false},          {"javascript:alert(1)", false}};
  std::vector<std::vector<std::string>> expected;
  for (const auto& c : cases) {
    auto r = call("plugin:shell|open", "main", json{{"path", c.path}});
    EXPECT_EQ(r.ok, c.opened) << c.path << " " << r.json;
    if (c.opened) expected.push_back({c.path});
  }
  std::vector<std::vector<std::string>> opened;
  for (const auto& rec : platform::host::opened_records()) opened.push_back(rec.argv);
  EXPECT_EQ(opened, expected);
  EXPECT_FALSE(call("plugin:shell|open", "main", json{{"path", 3}}).ok);
  platform::host::reset_open_tool();
}

TEST(PluginCommands, ProcessRestartRunsTheWiredRestartOnce) {
  int restarts = 0;
  PluginServices services;
  services.restart = [&] {
    ++restarts;
    return core::Status{};
  };
  Invocation inv{"plugin:process|restart", "main", "{}", false};
  EXPECT_TRUE(plugin_invoke(plugin_app(), inv, nullptr, services).ok);
  EXPECT_EQ(restarts, 1);
  services.restart = [] { return core::Status(core::err("Failed to spawn new instance: no memory")); };
  auto failed = plugin_invoke(plugin_app(), inv, nullptr, services);
  EXPECT_EQ(failed.json, json("Failed to spawn new instance: no memory").dump());
  // Without the service, and for process|exit (not granted), nothing runs.
  EXPECT_FALSE(plugin_invoke(plugin_app(), inv, nullptr, {}).ok);
  Invocation exit_inv{"plugin:process|exit", "main", "{}", false};
  EXPECT_FALSE(plugin_invoke(plugin_app(), exit_inv, nullptr, services).ok);
}

TEST(PluginCommands, DialogsWithoutADisplayWaitForTheHostsAnswer) {
  unsetenv("DISPLAY");
  auto& host = platform::host::dialogs_host();
  host.reset();
  struct Case {
    const char* command;
    json args;
    platform::host::DialogAnswer answer;
    json reply;
    const char* kind;
    const char* title;
  } cases[] = {
      {"plugin:dialog|open", json{{"options", {{"title", "Select App to Launch"}}}}, {std::vector<std::string>{"/apps/Notes"}, {}},
       "/apps/Notes", "open", "Select App to Launch"},
      {"plugin:dialog|open", json{{"options", {{"multiple", true}}}}, {std::vector<std::string>{"/a.pdf", "/b.pdf"}, {}},
       json::array({"/a.pdf", "/b.pdf"}), "open", "Open File"},
      {"plugin:dialog|open", json{{"options", {{"directory", true}}}}, {std::nullopt, {}}, nullptr, "open", "Select Folder"},
      {"plugin:dialog|save", json{{"options", {{"defaultPath", "/tmp/x.csv"}}}}, {std::vector<std::string>{"/tmp/y.csv"}, {}},
       "/tmp/y.csv", "save", "Save File"},
      {"plugin:dialog|message", json{{"message", "Done"}, {"title", "Export"}}, {std::nullopt, {}}, "Ok", "message", "Export"},
      {"plugin:dialog|message", json{{"message", "Sure?"}}, {std::nullopt, std::string("Cancel")}, "Cancel", "message",
       "Zorva Quillon"},
  };
  for (const auto& c : cases) {
    std::optional<InvokeReply> reply;
    plugin_dispatch(plugin_app(), {}, Invocation{c.command, "main", c.args.dump(), false},
                    [&](InvokeReply r) { reply = std::move(r); }, nullptr);
    // It waits, as a person's dialog would.
    EXPECT_FALSE(reply.has_value()) << c.command;
    auto pending = host.pending();
    ASSERT_EQ(pending.size(), 1u) << c.command;
    EXPECT_EQ(platform::host::dialog_kind_name(pending[0].kind), std::string(c.kind));
    EXPECT_EQ(pending[0].title, c.title);
    ASSERT_TRUE(host.answer_oldest(c.answer).ok());
    ASSERT_TRUE(reply.has_value()) << c.command;
    EXPECT_TRUE(reply->ok) << reply->json;
    EXPECT_EQ(json::parse(reply->json), c.reply) << c.command;
  }
  EXPECT_FALSE(host.answer_oldest({}).ok());
  // A message without its text is refused at once and queues nothing.
  auto bad = call("plugin:dialog|message", "main", json{{"title", "x"}});
  EXPECT_FALSE(bad.ok);
  EXPECT_TRUE(host.pending().empty());
}

TEST(PluginCommands, ZenityGetsOneArgumentPerOptionAndPlainText) {
  EXPECT_EQ(zenity_arguments("open", json{{"options",
                                           {{"title", "Add PDFs"},
                                            {"multiple", true},
                                            {"defaultPath", "/home/u"},
                                            {"filters", {{{"name", "PDF"}, {"extensions", {"pdf", "PDF"}}}}}}}}),
            (std::vector<std::string>{"zenity", "--file-selection", "--title=Add PDFs", "--multiple", "--separator=\n",
                                      "--filename=/home/u", "--file-filter=PDF | *.pdf *.PDF"}));
  EXPECT_EQ(zenity_arguments("save", json{{"options", json::object()}}),
            (std::vector<std::string>{"zenity", "--file-selection", "--title=Save File", "--save"}));
  EXPECT_EQ(zenity_arguments("message", json{{"message", "<b>--help</b>"}, {"kind", "error"}}),
            (std::vector<std::string>{"zenity", "--error", "--no-markup", "--title=Zorva Quillon", "--text=<b>--help</b>",
                                      "--ok-label=Ok"}));
}

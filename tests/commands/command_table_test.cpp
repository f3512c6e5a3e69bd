// The program's command table: the commands built so far answer as their
// owners define, and everything else is unknown.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <sstream>
#include <optional>

#include "app/data_folder.h"
#include "app/logger.h"
#include "commands/app_commands.h"
#include "dispatch_helper.h"
#include "platform/host/open_tool.h"
#include "support/temp_dir.h"
#include "support/data_root.h"

using namespace quillon;
using namespace quillon::commands;
using quillon::testing::dispatch;
using quillon::testing::TempDir;

namespace {

class LoggedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_root_.emplace(root_.path());
    app::session_log_reset_for_testing();
    app::log_set_min_level(app::LogLevel::Info);
    app::session_log_init();
  }
  void TearDown() override {
    app::session_log_reset_for_testing();
    app::log_set_min_level(app::LogLevel::Info);
    data_root_.reset();
  }
  // "LEVEL [target] message" of each line after the first (the log's own).
  std::vector<std::string> lines() {
    std::istringstream in(quillon::testing::read_file(*app::session_log_path()));
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) {
      auto v = app::parse_log_line(l);
      if (!v) continue;
      out.push_back(std::string(v->level) + " [" + std::string(v->target) + "] " + std::string(v->message));
    }
    if (!out.empty()) out.erase(out.begin());
    return out;
  }
  quillon::testing::Answer call(const std::string& name, const std::string& body) { return dispatch(command_table(), name, body); }

  TempDir root_;
  std::optional<quillon::testing::TestDataRoot> data_root_;
};

}  // namespace

TEST_F(LoggedTest, PagesWriteSessionLogLinesWithTheirLevelAndWindowTarget) {
  struct {
    const char* body;
  } calls[] = {
      {R"({"level":"error","msg":"boom","windowLabel":"main"})"},
      {R"({"level":"uncaught","msg":"u"})"},
      {R"({"level":"unhandledrejection","msg":"r","windowLabel":""})"},
      {R"({"level":"warn","msg":"w","windowLabel":null})"},
      {R"({"level":"ERROR","msg":"upper case is info","windowLabel":"popup"})"},
      {R"({"level":"trace","msg":"t"})"},
      {R"({"level":"debug","msg":"dropped at the default level"})"},
      {R"({"level":"info","msg":"two\nlines","windowLabel":"main"})"},
  };
  for (const auto& c : calls) {
    auto a = call("session_log_write", c.body);
    EXPECT_EQ(a.json, "null") << c.body;
  }
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "ERROR [fe/main] boom",
                         "ERROR [fe] u",
                         "ERROR [fe] r",
                         "WARN  [fe] w",
                         "INFO  [fe/popup] upper case is info",
                         "INFO  [fe] t",
                         "INFO  [fe/main] two\\nlines",
                     }));
  EXPECT_EQ(call("session_log_write", R"({"level":"info"})").error(),
            "invalid args `msg` for command `session_log_write`: command session_log_write missing required key msg");
}

TEST_F(LoggedTest, VerboseLoggingLetsDebugLinesThroughUntilTurnedOff) {
  EXPECT_EQ(call("logs_set_verbose", R"({"enabled":true})").json, "null");
  call("session_log_write", R"({"level":"debug","msg":"seen"})");
  EXPECT_EQ(call("logs_set_verbose", R"({"enabled":false})").json, "null");
  call("session_log_write", R"({"level":"debug","msg":"not seen"})");
  // Already at INFO: the line is still written.
  call("logs_set_verbose", R"({"enabled":false})");
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "INFO  [session] log verbosity set to DEBUG",
                         "DEBUG [fe] seen",
                         "INFO  [session] log verbosity set to INFO",
                         "INFO  [session] log verbosity set to INFO",
                     }));
  EXPECT_EQ(call("logs_set_verbose", R"({"enabled":"yes"})").error(),
            "invalid args `enabled` for command `logs_set_verbose`: invalid type: string \"yes\", expected a boolean");
  EXPECT_EQ(app::log_min_level(), app::LogLevel::Info);
}

TEST_F(LoggedTest, TheLogsFolderIsAnsweredAndCreatedPrivately) {
  std::filesystem::remove_all(app::logs_dir());
  EXPECT_EQ(call("logs_get_dir", "{}").value(), app::logs_dir().string());
  EXPECT_FALSE(std::filesystem::exists(app::logs_dir()));
  EXPECT_EQ(call("logs_open_folder", "{}").json, "null");
  struct stat st {};
  ASSERT_EQ(::stat(app::logs_dir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(call("logs_open_folder", "{}").json, "null");  // already there
}

TEST(CommandTable, FixedAnswersOfTheApplicationCommands) {
  const auto& t = command_table();
  EXPECT_EQ(dispatch(t, "get_app_info", "{}").json,
            R"({"version":"1.0.4","architecture":"64-bit","platform":"Unknown","windows_build":null,"is_windows_11":false,"siteUrl":"https://zorva.app"})");
  EXPECT_EQ(dispatch(t, "get_build_variant", "{}").json, R"("clean")");
  EXPECT_EQ(dispatch(t, "sidecar_status", "{}").json, "\"off (non-windows)\"");

  auto notices = dispatch(t, "get_third_party_notices", "{}").value().get<std::string>();
  std::istringstream in(notices);
  std::vector<std::string> head;
  for (std::string l; head.size() < 5 && std::getline(in, l);) head.push_back(l);
  EXPECT_EQ(head[0], std::string(78, '='));
  EXPECT_NE(head[1].find("NOTICES"), std::string::npos);
  EXPECT_EQ(head[2], "Zorva Quillon 1.0.4");
  EXPECT_EQ(head[3], std::string(78, '='));
  EXPECT_EQ(head[4], "");
  EXPECT_NE(notices.find("Boost Software License - Version 1.0"), std::string::npos);
}

TEST(CommandTable, OpenNoticesWritesTheFileAndOpensIt) {
  platform::host::reset_open_tool();
  EXPECT_EQ(dispatch(command_table(), "open_third_party_notices", "{}").json, "null");
  auto opened = platform::host::opened_records();
  ASSERT_EQ(opened.size(), 1u);
  ASSERT_EQ(opened[0].argv.size(), 1u);
  EXPECT_TRUE(opened[0].argv[0].ends_with("/Zorva-Quillon-THIRD-PARTY-NOTICES.txt"));
  EXPECT_EQ(quillon::testing::read_file(opened[0].argv[0]), third_party_notices());

  platform::host::set_open_tool_failure(std::string("No such file or directory"));
  auto failed = dispatch(command_table(), "open_third_party_notices", "{}");
  EXPECT_EQ(failed.json, "\"Open notices: No such file or directory\"");
  platform::host::reset_open_tool();
}

TEST(CommandTable, NamesAreUniqueAndOthersAreNotFound) {
  std::set<std::string> names;
  for (const auto& c : command_table().commands()) {
    EXPECT_TRUE(names.insert(c.name).second) << c.name;
    EXPECT_TRUE(c.run) << c.name;
  }
  for (std::string name : {"Get_App_Info", "get_app_info ", "no_such_command", "plugin:app|version"}) {
    std::vector<shell::InvokeReply> got;
    shell_invoke_handler(shell::Invocation{name, "main", "{}", false},
                         [&](shell::InvokeReply r) { got.push_back(r); });
    ASSERT_EQ(got.size(), 1u) << name;
    EXPECT_FALSE(got[0].ok);
    EXPECT_EQ(got[0].json, nlohmann::json("Command " + name + " not found").dump());
  }
}

// Every command that takes a path refuses one holding a control character
// while it reads its arguments: the body never sees a path that a NUL would
// cut short (and the gate is not reached either).
TEST(CommandTable, EveryPathArgumentRefusesAControlCharacter) {
  const std::string bad = R"("/tmp/a\u0000b")";
  const struct {
    const char* command;
    std::string body;
    const char* key;
  } cases[] = {
      {"import_snippets_json", R"({"filePath":)" + bad + "}", "filePath"},
      {"import_snippets_beeftext", R"({"filePath":)" + bad + "}", "filePath"},
      {"import_snippets_csv", R"({"filePath":)" + bad + "}", "filePath"},
      {"backup_restore", R"({"folder":)" + bad + R"(,"files":[],"mode":"merge"})", "folder"},
      {"backup_restore", R"({"folder":"f","files":["a",)" + bad + R"(],"mode":"merge"})", "files"},
      {"unprotected_passwords_export", R"({"destDir":)" + bad + R"(,"csv":false})", "destDir"},
      {"references_ingest", R"({"paths":[)" + bad + "]}", "paths"},
      {"references_retry_ingest", R"({"sourcePath":)" + bad + "}", "sourcePath"},
      {"media_test_storage_path", R"({"path":)" + bad + "}", "path"},
      {"media_migrate_storage", R"({"targetPath":)" + bad + R"(,"deleteOriginals":false})", "targetPath"},
      {"open_data_folder", R"({"path":)" + bad + "}", "path"},
      {"quicklaunch_create_app", R"({"name":"n","exePath":)" + bad + "}", "exePath"},
      {"quicklaunch_update_app", R"({"id":"i","exePath":)" + bad + "}", "exePath"},
      {"notes_flashcards_export", R"({"noteId":"n","destPath":)" + bad + "}", "destPath"},
      {"notes_compile_note", R"({"basePath":)" + bad + R"(,"mdContent":"","htmlContent":"","imageIds":[]})",
       "basePath"},
      {"notes_export_all", R"({"destDir":)" + bad + "}", "destDir"},
      {"local_bridge_send_file", R"({"filePath":)" + bad + "}", "filePath"},
      {"local_bridge_save_file", R"({"fileId":"f","destination":)" + bad + "}", "destination"},
  };
  for (const auto& c : cases) {
    auto a = dispatch(command_table(), c.command, c.body);
    ASSERT_TRUE(a.handled) << c.command;
    EXPECT_EQ(a.error(), "invalid args `" + std::string(c.key) + "` for command `" + c.command +
                             "`: the path holds a control character (U+0000)");
  }
}

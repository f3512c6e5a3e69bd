#include "platform/host/terminal.h"

#include <cstdlib>
#include <mutex>
#include <random>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/env.h"
#include "platform/host/control_server.h"

namespace quillon::platform::host {
namespace {

struct TerminalState {
  std::mutex mu;
  std::map<std::string, std::string> env;
  std::vector<TerminalRecord> records;
  int next_id = 1;
};

TerminalState& state() {
  static TerminalState* s = new TerminalState();
  return *s;
}

int record_start(const std::vector<std::string>& argv) {
  std::lock_guard g(state().mu);
  int id = state().next_id++;
  state().records.push_back({id, argv, ""});
  return id;
}

void record_append(int id, std::string_view text) {
  std::lock_guard g(state().mu);
  for (auto& r : state().records) {
    if (r.id != id) continue;
    for (char c : text)
      if (c != '\r') r.transcript.push_back(c);
    return;
  }
}

void record_lines(int id, const std::vector<std::string>& lines) {
  for (const auto& l : lines) record_append(id, l + "\n");
}

// The variables added for terminal sessions.
std::vector<std::pair<std::string, std::string>> session_environment() {
  std::lock_guard g(state().mu);
  return {state().env.begin(), state().env.end()};
}

bool on_search_path(const std::string& program) {
  const auto path = core::env().variable("PATH");
  if (!path) return false;
  std::string_view rest(*path);
  while (!rest.empty()) {
    auto colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (dir.empty()) continue;
    auto info = core::env().stat(core::Path(dir) / program);
    if (info && info->exists && info->is_regular && (info->mode & 0111)) return true;
  }
  return false;
}

bool desktop_terminal_present() {
  return core::env().variable_text("DISPLAY") && on_search_path("x-terminal-emulator");
}

// The command on a pseudo-terminal, its output kept in the record, until
// it has ended.
std::optional<TerminalFailure> run_on_pty(int id, const TerminalSession& session) {
  auto ran = core::env().run_process({.argv = session.argv,
                                      .env = session_environment(),
                                      .terminal = true,
                                      .on_output = [id](std::string_view text) { record_append(id, text); }});
  if (!ran) return TerminalFailure{TerminalFailure::Stage::Open, ran.error()};
  return std::nullopt;
}

std::string random_hex(size_t bytes) {
  std::random_device rd;
  std::string out;
  for (size_t i = 0; i < bytes; ++i) out += fmt::format("{:02x}", rd() & 0xff);
  return out;
}

core::Path temp_folder() {
  const auto t = core::env().variable_text("TMPDIR");
  return t ? core::Path(*t) : core::Path("/tmp");
}

// The session as a script of quoted words in a real terminal window.
std::optional<TerminalFailure> run_in_window(const TerminalSession& session) {
  std::string script = "#!/bin/sh\n";
  for (const auto& l : session.lines_before) script += "printf '%s\\n' " + shell_single_quote(l) + "\n";
  std::string command;
  for (const auto& w : session.argv) command += (command.empty() ? "" : " ") + shell_single_quote(w);
  script += command + "\n";
  for (const auto& l : session.lines_after) script += "printf '%s\\n' " + shell_single_quote(l) + "\n";
  script += fmt::format("sleep {}\n", (session.close_pause.count() + 999) / 1000);

  core::Path path = temp_folder() / ("quillon-terminal-" + random_hex(8) + ".sh");
  auto f = core::env().open_writable(path, core::OpenMode::CreateNew, core::kPrivateFileMode);
  if (!f) return TerminalFailure{TerminalFailure::Stage::Script, f.error()};
  auto wrote = (*f)->append(script);
  auto closed = (*f)->close();
  if (!wrote || !closed) {
    (void)core::env().remove_file(path);
    return TerminalFailure{TerminalFailure::Stage::Script, !wrote ? wrote.error() : closed.error()};
  }

  auto ran = core::env().run_process(
      {.argv = {"x-terminal-emulator", "-e", "/bin/sh", path.string()}, .env = session_environment()});
  std::optional<TerminalFailure> failure;
  if (!ran) failure = TerminalFailure{TerminalFailure::Stage::Open, ran.error()};
  (void)core::env().remove_file(path);
  return failure;
}

}  // namespace

std::string shell_single_quote(const std::string& word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') out += "'\\''";
    else out.push_back(c);
  }
  out += "'";
  return out;
}

std::optional<TerminalFailure> terminal_run(const TerminalSession& session) {
  if (session.argv.empty()) return TerminalFailure{TerminalFailure::Stage::Open, "no command"};
  int id = record_start(session.argv);
  if (desktop_terminal_present()) {
    record_lines(id, session.lines_before);
    auto failure = run_in_window(session);
    if (!failure) record_lines(id, session.lines_after);
    return failure;
  }
  record_lines(id, session.lines_before);
  if (auto failure = run_on_pty(id, session)) return failure;
  record_lines(id, session.lines_after);
  core::clock().sleep_for(session.close_pause);
  return std::nullopt;
}

void terminal_add_env(const std::map<std::string, std::string>& vars) {
  std::lock_guard g(state().mu);
  for (const auto& [k, v] : vars) state().env[k] = v;
}

std::vector<TerminalRecord> terminal_records() {
  std::lock_guard g(state().mu);
  return state().records;
}

void reset_terminals() {
  std::lock_guard g(state().mu);
  state().records.clear();
  state().env.clear();
}

nlohmann::json terminal_route_apply(const nlohmann::json& body, int& status) {
  status = 400;
  if (!body.is_object()) return {{"error", "expected an object"}};
  auto env = body.find("env");
  if (env == body.end() || !env->is_object()) return {{"error", "env must be an object"}};
  std::map<std::string, std::string> vars;
  for (auto it = env->begin(); it != env->end(); ++it) {
    const std::string& name = it.key();
    bool valid = !name.empty() && name.find_first_of("=\0", 0, 2) == std::string::npos;
    if (!valid) return {{"error", "invalid variable name"}};
    if (!it.value().is_string()) return {{"error", "env values must be strings"}};
    vars[name] = it.value().get<std::string>();
  }
  terminal_add_env(vars);
  status = 200;
  return {{"ok", true}};
}

void register_terminal_control_routes() {
  static std::once_flag once;
  std::call_once(once, [] {
    control_route("POST", "/terminal", [](const ControlRequest& req) {
      int status = 200;
      nlohmann::json body = terminal_route_apply(req.json(), status);
      return ControlResponse{status, body};
    });
    control_state_contributor("terminals", [](nlohmann::json& s) {
      nlohmann::json list = nlohmann::json::array();
      for (const auto& r : terminal_records())
        list.push_back({{"id", r.id}, {"argv", r.argv}, {"transcript", r.transcript}});
      s["terminals"] = std::move(list);
    });
  });
}

}  // namespace quillon::platform::host

// The host's terminal window: runs one interactive command where the user can
// watch it (and type a password), between lines of text shown before and
// after it, and returns once the window has closed.
//
// Where a desktop exists (DISPLAY set and x-terminal-emulator on the search
// path) the session is a real terminal window: a script of single-quoted
// words, created private (0600, a new name) in the temporary folder, printed
// lines, the command, the closing lines and a pause; the script is removed
// when the window has closed. Otherwise, and in tests, the command runs on a
// pseudo-terminal and the host keeps its transcript (the lines and what the
// command wrote), listed by the control surface as
// `terminals: [{id, argv, transcript}]`.
//
// The command is an argument vector, never a shell text; the lines are data.
// Environment added with terminal_add_env (POST /terminal {"env": {...}})
// reaches the commands of later sessions. Any thread; a session blocks its
// caller until the window closes.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace quillon::platform::host {

struct TerminalSession {
  std::vector<std::string> lines_before;  // shown before the command
  std::vector<std::string> argv;          // the command, argv[0] found on PATH
  std::vector<std::string> lines_after;   // shown after it has ended
  std::chrono::milliseconds close_pause{3000};  // the window stays this long after the last line
};

struct TerminalFailure {
  enum class Stage { Script, Open };
  Stage stage = Stage::Open;
  std::string reason;  // the system's description
};

// Runs the session and waits for its window to close; none on success (the
// command's own exit status is not examined).
std::optional<TerminalFailure> terminal_run(const TerminalSession& session);

// Adds (or replaces) environment variables for the commands of later sessions.
void terminal_add_env(const std::map<std::string, std::string>& vars);

struct TerminalRecord {
  int id = 0;
  std::vector<std::string> argv;
  std::string transcript;  // lines end in "\n"; the command's "\r\n" read as "\n"
};
std::vector<TerminalRecord> terminal_records();
// Forgets the records and the added environment (tests).
void reset_terminals();

// The quoted form a script gives a word: 'it'\''s' for it's.
std::string shell_single_quote(const std::string& word);

// POST /terminal and the `terminals` member of GET /state.
void register_terminal_control_routes();
// The body of POST /terminal: {"env": {name: text}}; 400 for any other form.
nlohmann::json terminal_route_apply(const nlohmann::json& body, int& status);

}  // namespace quillon::platform::host

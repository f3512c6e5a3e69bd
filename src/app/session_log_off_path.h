// Session-log lines kept off a thread that must not wait on the disk (the
// expansion's delivery, from the delimiter to the text in the field): while a
// SessionLogOffPath lives on a thread, the lines that thread writes through
// session_log_line are handed to the log's own writer thread ("session-log")
// instead of being written there. The log's order is kept: every line written
// directly first writes the lines handed over before it, and so does the
// crash record's line. When the writer thread cannot start, lines are written
// directly as ever.
#pragma once

namespace quillon::app {

class SessionLogOffPath {
 public:
  SessionLogOffPath();
  ~SessionLogOffPath();
  SessionLogOffPath(const SessionLogOffPath&) = delete;
  SessionLogOffPath& operator=(const SessionLogOffPath&) = delete;
};

// Writes the lines handed over so far, now (tests that read the log).
void session_log_flush();

}  // namespace quillon::app

// A PostgreSQL server of the test's own: initdb into a temporary folder (as
// the `postgres` user when the test runs as root), listening only on a Unix
// socket in that folder under a free port number, ended by its process id
// when the object goes away. Nothing depends on a server already running.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace quillon::testing {

class PostgresServer {
 public:
  // Starts one; ok() says whether it runs (error() says why not). A test
  // server skips flushing to disk; a durable one (benchmarks) flushes each
  // commit, as a deployment does.
  explicit PostgresServer(bool durable = false);
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  bool ok() const { return pid_ > 0; }
  const std::string& error() const { return error_; }
  // A new empty database; its libpq connection string (empty on failure).
  std::string create_database(const std::string& name);
  // The connection string of a database name (made or not).
  std::string conninfo(const std::string& name) const;
  // Stops the server (fast shutdown) and starts it again on the same folder
  // and port: a database outage and its end.
  void stop();
  bool start();
  pid_t pid() const { return pid_; }

 private:
  std::filesystem::path dir_;
  int port_ = 0;
  bool durable_ = false;
  pid_t pid_ = -1;
  std::string error_;
};

// Where Debian keeps the server's programs; none when PostgreSQL 15 is not
// installed.
std::optional<std::filesystem::path> postgres_bin_dir();

}  // namespace quillon::testing

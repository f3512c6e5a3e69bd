// quillon-local-backend: serve | add-user (see README.md).
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "local_backend/local_backend.h"
#include "local_backend/pg_store.h"

using namespace quillon::local_backend;

namespace {

int usage() {
  fprintf(stderr,
          "usage: quillon-local-backend serve --port <port> --data <dir> [--anon-key <key>]\n"
          "       quillon-local-backend serve --port <port> --database <connection string> [--data <dir>]\n"
          "                                   [--pool <connections>] [--anon-key <key>]\n"
          "       quillon-local-backend add-user (--data <dir> | --database <connection string>) <email> <password>\n"
          "       quillon-local-backend publish --database <connection string> <bucket>/<path> <file>\n");
  return 2;
}

int serve(const std::vector<std::string>& args) {
  Options opts;
  bool have_port = false, have_data = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i + 1 >= args.size()) return usage();
    if (args[i] == "--port") {
      char* end = nullptr;
      long port = std::strtol(args[i + 1].c_str(), &end, 10);
      if (!end || *end || port < 0 || port > 65535) return usage();
      opts.port = static_cast<uint16_t>(port);
      have_port = true;
    } else if (args[i] == "--data") {
      opts.data = args[i + 1];
      have_data = true;
    } else if (args[i] == "--database") {
      if (args[i + 1].empty()) return usage();
      opts.database = args[i + 1];
    } else if (args[i] == "--pool") {
      char* end = nullptr;
      long n = std::strtol(args[i + 1].c_str(), &end, 10);
      if (!end || *end || n < 1 || n > 1000) return usage();
      opts.pool_size = static_cast<size_t>(n);
    } else if (args[i] == "--anon-key") {
      if (args[i + 1].empty()) return usage();
      opts.anon_key = args[i + 1];
    } else {
      return usage();
    }
    ++i;
  }
  if (!have_port || (!have_data && opts.database.empty())) return usage();
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  auto backend = LocalBackend::start(opts);
  if (!backend) {
    fprintf(stderr, "quillon-local-backend: %s\n", backend.error().c_str());
    return 1;
  }
  printf("listening on %s\n", (*backend)->url().c_str());
  int sig = 0;
  sigwait(&set, &sig);
  (*backend)->stop();
  return 0;
}

// The store a maintenance command names: --data <dir> or --database <conn>.
std::optional<Store> open_store(const std::string& flag, const std::string& value) {
  if (flag == "--data") return Store(value);
  auto db = open_database_store(value, {}, 2);
  if (!db) {
    fprintf(stderr, "quillon-local-backend: %s\n", db.error().c_str());
    return std::nullopt;
  }
  return std::move(*db);
}

int add_user(const std::vector<std::string>& args) {
  if (args.size() != 4 || (args[0] != "--data" && args[0] != "--database")) return usage();
  auto store = open_store(args[0], args[1]);
  if (!store) return 1;
  auto user = store->add_user(args[2], args[3]);
  if (!user) {
    fprintf(stderr, "quillon-local-backend: %s\n", user.error().c_str());
    return 1;
  }
  printf("added user %s (%s)\n", user->email.c_str(), user->id.c_str());
  return 0;
}

// Puts a public storage object (an update manifest, say) into the database.
int publish(const std::vector<std::string>& args) {
  if (args.size() != 4 || args[0] != "--database") return usage();
  FILE* f = fopen(args[3].c_str(), "rb");
  if (!f) {
    fprintf(stderr, "quillon-local-backend: cannot read %s\n", args[3].c_str());
    return 1;
  }
  std::string bytes;
  char buf[65536];
  size_t n = 0;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  fclose(f);
  auto store = open_store(args[0], args[1]);
  if (!store) return 1;
  if (auto st = put_public_object(*store, args[2], bytes); !st) {
    fprintf(stderr, "quillon-local-backend: %s\n", st.error().c_str());
    return 1;
  }
  printf("published %s\n", args[2].c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  setvbuf(stderr, nullptr, _IOLBF, 0);
  if (argc < 2) return usage();
  std::string cmd = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  if (cmd == "serve") return serve(args);
  if (cmd == "add-user") return add_user(args);
  if (cmd == "publish") return publish(args);
  return usage();
}

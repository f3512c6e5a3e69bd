// quillon-local-backend: serve | add-user (see README.md).
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "local_backend/local_backend.h"

using namespace quillon::local_backend;

namespace {

int usage() {
  fprintf(stderr,
          "usage: quillon-local-backend serve --port <port> --data <dir> [--anon-key <key>]\n"
          "       quillon-local-backend add-user --data <dir> <email> <password>\n");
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
    } else if (args[i] == "--anon-key") {
      if (args[i + 1].empty()) return usage();
      opts.anon_key = args[i + 1];
    } else {
      return usage();
    }
    ++i;
  }
  if (!have_port || !have_data) return usage();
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

int add_user(const std::vector<std::string>& args) {
  if (args.size() != 4 || args[0] != "--data") return usage();
  Store store(args[1]);
  auto user = store.add_user(args[2], args[3]);
  if (!user) {
    fprintf(stderr, "quillon-local-backend: %s\n", user.error().c_str());
    return 1;
  }
  printf("added user %s (%s)\n", user->email.c_str(), user->id.c_str());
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
  return usage();
}

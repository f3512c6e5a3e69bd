// The process entry point. Reads no command-line arguments.
#include <signal.h>

#include <cstdio>

#include "lib/app_run.h"

int main() {
  // Bracketed console lines must show at once, also when redirected to a file.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  setvbuf(stderr, nullptr, _IOLBF, 0);
  // SIGTERM and SIGINT are taken by the shell's signal thread as exit requests;
  // block them here so every thread started later inherits the block.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  quillon::lib::app_run();
}

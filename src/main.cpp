// The process entry point. Reads no command-line arguments.
#include <cstdio>

#include "lib/app_run.h"

int main() {
  // Bracketed console lines must show at once, also when redirected to a file.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  setvbuf(stderr, nullptr, _IOLBF, 0);
  quillon::lib::app_run();
}

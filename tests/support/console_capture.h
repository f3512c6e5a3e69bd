// Keeps the console lines printed while it is alive, for a test to read
// instead of redirecting the process's stdout and stderr. Installs itself as
// the process-wide console when made and puts the standard one back when it
// goes away. Lines may be printed from any thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/console.h"

namespace quillon::testing {

class ConsoleCapture {
 public:
  ConsoleCapture();
  ~ConsoleCapture();
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  // What standard output / standard error would have shown: every line so
  // far, each ended by "\n".
  std::string out() const;
  std::string err() const;
  std::vector<std::string> out_lines() const;
  std::vector<std::string> err_lines() const;
  // Forgets the lines captured so far.
  void clear();

 private:
  class Sink;
  std::shared_ptr<Sink> sink_;
};

}  // namespace quillon::testing

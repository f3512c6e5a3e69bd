// Writes the front end's typed command contract (commands/contract.h) from the
// program's command table and the front-end permission set:
//
//   command_contract <file.ts>
//
// The file is replaced only when its text changes, so that tools watching it
// see a change only when a command or its arguments changed.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "commands/contract.h"
#include "context/permission_set.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: command_contract <file.ts>\n");
    return 2;
  }
  const fs::path target = argv[1];
  std::vector<std::string> plugin_commands;
  for (const auto& [name, grants] : quillon::context::permission_set().allowed) plugin_commands.push_back(name);
  const std::string text = quillon::commands::typescript_contract(quillon::commands::command_table(), plugin_commands);
  {
    std::ifstream in(target, std::ios::binary);
    if (in && std::string(std::istreambuf_iterator<char>(in), {}) == text) return 0;
  }
  std::error_code ec;
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  const fs::path tmp = target.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      std::fprintf(stderr, "command_contract: cannot write %s\n", tmp.c_str());
      return 1;
    }
  }
  fs::rename(tmp, target, ec);
  if (ec) {
    std::fprintf(stderr, "command_contract: cannot replace %s: %s\n", target.c_str(), ec.message().c_str());
    return 1;
  }
  return 0;
}

// Fatal errors. panic() ends the whole process from any thread: the installed
// hook writes the crash record, then the process aborts. Uncaught exceptions
// and fatal signals take the same road. There is no per-thread recovery.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

namespace quillon::core {

// The hook gets the full description: "panicked at <file>:<line>:<column>",
// then ":\n<text>" when the failure carries a text, then "\n" and a backtrace.
using PanicHook = std::function<void(const std::string& description)>;

void set_panic_hook(PanicHook hook);

// Installs the terminate handler and fatal-signal handlers that route to the hook.
void install_fatal_handlers();

[[noreturn]] void panic(std::string_view text,
                        std::source_location loc = std::source_location::current());
// A failure that carries no text: the description has no ":\n" part.
[[noreturn]] void panic_without_text(std::source_location loc = std::source_location::current());

// Builds the description as the hook receives it (exposed for tests).
std::string panic_description(const std::string* text, const char* file, unsigned line,
                              unsigned column, const std::string& backtrace);
// A backtrace of the calling thread, one frame per line.
std::string capture_backtrace(int skip = 1);
// The function of an ELF file's symbol table that holds `address` (an
// address in the file's own numbering) and the offset into it; none when the
// file has no symbol table or no function there (exposed for tests).
std::optional<std::pair<std::string, uint64_t>> elf_function_at(std::string_view elf, uint64_t address);

}  // namespace quillon::core

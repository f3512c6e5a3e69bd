#include "core/panic.h"

#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <link.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>

#include "core/env.h"

namespace quillon::core {
namespace {

std::mutex g_hook_mu;
PanicHook g_hook;
// Only the first fatal error of the process is recorded; a second one (in
// another thread, or inside the hook) goes straight to abort.
std::atomic<bool> g_panicking{false};

PanicHook current_hook() {
  std::lock_guard g(g_hook_mu);
  return g_hook;
}

[[noreturn]] void finish(const std::string* text, const char* file, unsigned line, unsigned col) {
  if (!g_panicking.exchange(true)) {
    std::string desc = panic_description(text, file, line, col, capture_backtrace(3));
    if (auto hook = current_hook()) hook(desc);
  }
  // Restore the default action so abort really ends the process.
  signal(SIGABRT, SIG_DFL);
  std::abort();
}

void on_terminate() {
  std::string text = "uncaught exception";
  if (auto ep = std::current_exception()) {
    try {
      std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      text = e.what();
    } catch (...) {
    }
  }
  finish(&text, "<unknown>", 0, 0);
}

void on_signal(int sig) {
  std::string text = std::string("fatal signal ") + std::to_string(sig) + " (" +
                     (strsignal(sig) ? strsignal(sig) : "?") + ")";
  finish(&text, "<signal>", 0, 0);
}

}  // namespace

void set_panic_hook(PanicHook hook) {
  std::lock_guard g(g_hook_mu);
  g_hook = std::move(hook);
}

void install_fatal_handlers() {
  std::set_terminate(on_terminate);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigaction(sig, &sa, nullptr);
  }
}

void panic(std::string_view text, std::source_location loc) {
  std::string t(text);
  finish(&t, loc.file_name(), loc.line(), loc.column());
}

void panic_without_text(std::source_location loc) {
  finish(nullptr, loc.file_name(), loc.line(), loc.column());
}

std::string panic_description(const std::string* text, const char* file, unsigned line,
                              unsigned column, const std::string& backtrace) {
  std::string d = "panicked at ";
  d += file;
  d += ':' + std::to_string(line) + ':' + std::to_string(column);
  if (text) {
    d += ":\n";
    d += *text;
  }
  d += "\n";
  d += backtrace;
  return d;
}

std::optional<std::pair<std::string, uint64_t>> elf_function_at(std::string_view elf, uint64_t address) {
  auto at = [&](uint64_t offset, uint64_t size) -> const char* {
    if (offset > elf.size() || size > elf.size() - offset) return nullptr;
    return elf.data() + offset;
  };
  Elf64_Ehdr eh;
  const char* p = at(0, sizeof eh);
  if (!p) return std::nullopt;
  std::memcpy(&eh, p, sizeof eh);
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
      eh.e_shentsize != sizeof(Elf64_Shdr))
    return std::nullopt;
  auto section = [&](unsigned i) -> std::optional<Elf64_Shdr> {
    const char* q = i < eh.e_shnum ? at(eh.e_shoff + uint64_t{i} * sizeof(Elf64_Shdr), sizeof(Elf64_Shdr)) : nullptr;
    if (!q) return std::nullopt;
    Elf64_Shdr sh;
    std::memcpy(&sh, q, sizeof sh);
    return sh;
  };
  for (unsigned i = 0; i < eh.e_shnum; ++i) {
    auto symtab = section(i);
    if (!symtab || symtab->sh_type != SHT_SYMTAB || symtab->sh_entsize != sizeof(Elf64_Sym)) continue;
    auto strtab = section(symtab->sh_link);
    const char* syms = at(symtab->sh_offset, symtab->sh_size);
    const char* names = strtab ? at(strtab->sh_offset, strtab->sh_size) : nullptr;
    if (!syms || !names) return std::nullopt;
    for (uint64_t k = 0; k < symtab->sh_size / sizeof(Elf64_Sym); ++k) {
      Elf64_Sym sym;
      std::memcpy(&sym, syms + k * sizeof sym, sizeof sym);
      if (ELF64_ST_TYPE(sym.st_info) != STT_FUNC || sym.st_shndx == SHN_UNDEF) continue;
      if (address < sym.st_value || address - sym.st_value >= sym.st_size) continue;
      if (sym.st_name >= strtab->sh_size) return std::nullopt;
      const char* name = names + sym.st_name;
      return std::pair{std::string(name, strnlen(name, strtab->sh_size - sym.st_name)), address - sym.st_value};
    }
    return std::nullopt;
  }
  return std::nullopt;
}

std::string capture_backtrace(int skip) {
  void* frames[64];
  int n = ::backtrace(frames, 64);
  char** names = ::backtrace_symbols(frames, n);
  // The program exports no symbols, so the dynamic linker names none of its
  // frames; they are named from the program file's own symbol table, in the
  // form backtrace_symbols gives an exported function.
  Dl_info self{};
  link_map* self_map = nullptr;
  const bool have_self = dladdr1(reinterpret_cast<void*>(&capture_backtrace), &self,
                                 reinterpret_cast<void**>(&self_map), RTLD_DL_LINKMAP) &&
                         self.dli_fname && self_map;
  std::optional<std::string> program;
  std::string out = "stack backtrace:\n";
  for (int i = skip; i < n; ++i) {
    out += "  " + std::to_string(i - skip) + ": ";
    Dl_info info{};
    link_map* map = nullptr;
    std::optional<std::pair<std::string, uint64_t>> found;
    if (have_self && dladdr1(frames[i], &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) &&
        !info.dli_sname && map == self_map) {
      if (!program) {
        auto bytes = env().read_file("/proc/self/exe");
        program = bytes ? std::move(*bytes) : std::string();
      }
      found = elf_function_at(*program, reinterpret_cast<uintptr_t>(frames[i]) - map->l_addr);
    }
    if (found) {
      char offset[32];
      std::snprintf(offset, sizeof offset, "+%#" PRIx64 ") [%p]", found->second, frames[i]);
      out += std::string(self.dli_fname) + "(" + found->first + offset;
    } else {
      out += names ? names[i] : "?";
    }
    out += '\n';
  }
  free(names);
  return out;
}

}  // namespace quillon::core

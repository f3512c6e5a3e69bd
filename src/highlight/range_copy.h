// The range copy: the text between two picked words onto the pasteboard.
// First the application copies its own selection (a click at the first
// word, a Shift-click at the end of the second, Command-C); when it does not
// react, the recognised words between the two are joined in reading order.
// When both fail the pasteboard gets back everything it held before (every
// item with every type). The platform steps are ports, so a test drives the
// copy with a pasteboard and an application of its own. Blocking; worker
// threads.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "clipboard/clipboard_data.h"
#include "core/result.h"
#include "highlight/state.h"

namespace quillon::highlight {

inline constexpr int kCopyPolls = 40;
inline constexpr std::chrono::milliseconds kCopyPoll{10};
inline constexpr std::chrono::milliseconds kShiftClickGap{50};
inline constexpr std::chrono::milliseconds kAfterShiftClick{60};
inline constexpr uint64_t kShiftFlag = 0x20000;

// The recognised words from a to b (or b to a) in reading order: lines of
// words whose middles lie within 8 pixels of each other, left to right.
// A line break joins words whose middles are 9 or more pixels apart, else a
// space (none after a word ending in white space). None when either word is
// not among them.
std::optional<std::string> join_words_between(const ScopeWord& a, const ScopeWord& b,
                                              const std::vector<ScopeWord>& words);

struct RangeCopyPorts {
  // Held for the whole copy (the text-acquisition lock).
  std::function<std::unique_lock<std::mutex>()> lock;
  // Every item with every type.
  std::function<clipboard::ClipboardData()> snapshot;
  std::function<core::Status(const clipboard::ClipboardData&)> restore;
  std::function<void()> clear;
  std::function<core::Status(const std::string&)> write_text;
  std::function<std::optional<std::string>()> read_text;
  std::function<int64_t()> change_count;
  // Pixels on screen; flags as the click's event flags.
  std::function<core::Status(uint64_t flags, int32_t x, int32_t y)> click;
  // Raises synthetic input, returns a restorer of the pointer's place.
  std::function<std::function<void()>()> begin_input;
  std::function<core::Status()> command_c;
  std::function<void(std::chrono::milliseconds)> sleep;
};

std::optional<std::string> range_copy(const RangeCopyPorts& p, const ScopeWord& a, const ScopeWord& b,
                                      const std::vector<ScopeWord>& words);

// The ports on this platform's pasteboard and input.
RangeCopyPorts range_copy_platform_ports();

// The span copy that modal editing's between-query uses (wired in src/lib):
// the range copy on this platform's ports. Blocking; a worker thread.
std::optional<std::string> highlight_copy_span(const ScopeWord& a, const ScopeWord& b,
                                               const std::vector<ScopeWord>& words);

}  // namespace quillon::highlight

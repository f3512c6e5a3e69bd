// The timing trace of one expansion: a record on the calling thread, opened by
// the job that starts the expansion (or by the pipeline when none is open),
// filled with phase marks and fields as the delivery goes, and closed with one
// summary line in the session log (INFO, target "expansion"):
//
//   done src=<source> kind=<kind|-> strategy=<strategy|-> path=<method|->
//   ok=<true|false> took_ms=<ms> del=<n> out=<n> restore_in=<ms|-> class=
//   control= exe= phases=<label:ms,...[,tail:ms]>[ key_at=<id> pre=<...>]
//
// (one line; milliseconds with one decimal). Expansions started by a typed
// key ("auto", "tab") are tied to the hook's key timing table
// (keyboard/hook_state.h). Times come from core::clock().
//
// Every operation acts on the calling thread's record and does nothing when
// none is open; no operation fails. Sources and labels are static texts.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/clock.h"

namespace quillon::expansion {

enum class ExpansionStrategy { FastClipboard, UnicodeInput };

// Replaces the thread's record by a new one starting at `at`.
void expansion_timing_begin(std::string_view source, core::SteadyTime at);
// Opens a record with source "other" now, unless one opened less than 30
// whole seconds ago is open.
void expansion_timing_ensure();
// Drops the record without a line.
void expansion_timing_reset();
// Adds the time since the last mark to the label's entry (appending it when new).
void expansion_timing_mark(std::string_view label);
void expansion_timing_set_content_kind(std::string_view kind);
void expansion_timing_set_method(std::string_view method);
void expansion_timing_set_strategy(ExpansionStrategy strategy);
void expansion_timing_set_sizes(uint64_t delete_count, uint64_t output_count);
void expansion_timing_set_restore_delay(uint32_t ms);
// Writes the summary line and closes the record.
void expansion_timing_finish(bool ok);

}  // namespace quillon::expansion

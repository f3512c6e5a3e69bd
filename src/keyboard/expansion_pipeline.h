// Call points from the expansion jobs into the delivery pipelines of text
// expansion, which the snippets work installs: typing or pasting the text
// after deleting the trigger, pasting a template's clipboard contents, the
// password paste sequence, variables, use counts, the front-end events and
// the text-command and genius-form features. A call point nobody installed
// reports "not installed" to the job, which then fails the way a failing
// pipeline does: nothing is delivered and nothing is pretended.
// `delete_count` is always a number of characters (Backspace presses).
// Any thread; the jobs call them on the hook-worker pool.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/result.h"
#include "keyboard/expansion_sources.h"

namespace quillon::keyboard {

struct PasswordDelivery {
  PasswordItem entry;
  bool vault = false;
  bool partial = false;     // accepted with Tab
  uint64_t delete_count = 0;  // already deleted by the job
};

struct TextCommandRun {
  std::string trigger;
  std::optional<std::string> template_name;
  std::vector<std::string> parsers;
  uint64_t delete_count = 0;
};

struct GeniusRun {
  GeniusItem snippet;
  uint64_t delete_count = 0;
};

struct ExpansionPipelines {
  // Deletes delete_count characters, then types/pastes text, honouring {{cursor}}.
  std::function<core::Status(std::string_view text, uint64_t delete_count)> cursor_expansion_run;
  // Deletes, then pastes HTML.
  std::function<core::Status(std::string_view html, uint64_t delete_count)> paste_expansion_pipeline;
  // Deletes, then pastes the stored clipboard contents.
  std::function<core::Status(const nlohmann::json& clipboard_data, uint64_t delete_count)>
      template_expansion_pipeline;
  // The pasteboard part of a password job (save, username, Tab, password,
  // submit, restore); the trigger is already deleted.
  std::function<void(const PasswordDelivery&)> password_paste;
  // The expansion's timing trace on the job's thread: opened with the source
  // ("auto", "tab") and the instant of the match, then phase marks; the
  // pipeline writes the summary line.
  std::function<void(std::string_view source, core::SteadyTime started)> expansion_timing_begin;
  std::function<void(std::string_view label)> expansion_timing_mark;
  std::function<core::Result<std::string>(std::string_view content)> snippet_variables_resolve;
  std::function<void(std::string_view snippet_id)> snippet_use_count_increment;
  // After the Return of the newline-on-trigger option.
  std::function<void()> newline_indicator_flash;
  std::function<void(std::string_view template_id)> template_use_count_increment;
  std::function<void(std::string_view id)> unprotected_password_count_use;
  // "expand-snippet" / "expand-template" with {snippet_id, content, chars_to_delete}.
  std::function<void(std::string_view event, const nlohmann::json& payload)> emit_expand_event;
  std::function<void(const TextCommandRun&)> text_command_run;
  std::function<void(const GeniusRun&)> genius_form_open;
};

inline constexpr char kPipelineNotInstalled[] = "expansion pipeline not installed";

void expansion_pipelines_update(const std::function<void(ExpansionPipelines&)>& change);
ExpansionPipelines expansion_pipelines();
void expansion_pipelines_reset();

}  // namespace quillon::keyboard

// The expansion jobs: run on the hook-worker pool after the check (or the
// Tab partial match) chose an item. Each waits 20 ms for the user's
// delimiter to reach the application, then deletes the trigger and delivers
// through the connected pipelines (expansion_sources.h), arms the undo,
// counts the use and tells the front end. Synthetic input raised by a job is
// lowered by a scope guard, also when the job fails midway. The input hold
// opened with the job (when the check fired) ends once the text is in the
// field, or fails with the delivery.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clipboard/clipboard_data.h"
#include "core/clock.h"
#include "expansion/expansion_sources.h"
#include "platform/macos/tap/input_hold.h"

namespace quillon::expansion {

inline constexpr std::chrono::milliseconds kJobSettleDelay{20};
inline constexpr char kPipelineNotInstalled[] = "expansion pipeline not installed";

struct SnippetExpansionRequest {
  std::string content;
  std::string trigger;
  std::string snippet_id;
  core::SteadyTime started{};
  uint64_t delete_count = 0;  // characters
  bool has_ocr = false;
  bool autotrim = false;
  bool rich_text = false;
  bool insert_whitespace = false;
  bool newline = false;
  bool partial = false;  // accepted with Tab: never arms the undo
  std::shared_ptr<platform::macos::InputHold> hold = nullptr;
};

struct TemplateExpansionRequest {
  std::string template_id;
  std::string preview;
  clipboard::ClipboardData clipboard_data;
  core::SteadyTime started{};
  uint64_t delete_count = 0;
  bool partial = false;
  std::shared_ptr<platform::macos::InputHold> hold = nullptr;
};

struct TextCommandRun {
  std::string trigger;
  std::optional<std::string> template_name;
  std::vector<std::string> parsers;
  uint64_t delete_count = 0;
  std::shared_ptr<platform::macos::InputHold> hold = nullptr;
};

void snippet_expansion_job(SnippetExpansionRequest r);
void template_expansion_job(TemplateExpansionRequest r);
// Deletes the typed trigger, then runs the connected text-command transform.
void text_command_job(TextCommandRun r);
// Opens the genius builder through the connected genius_form_open. The
// check raised the form flag; without a builder it is lowered again.
void genius_trigger_job(GeniusRun r);

// Characters of a text after decoding HTML entities (rich-text snippets).
uint64_t html_text_char_count(std::string_view html);

}  // namespace quillon::expansion

// The expansion jobs: run on the hook-worker pool after the check (or the
// Tab partial match) chose an item. Each waits 20 ms for the user's
// delimiter to reach the application, then deletes the trigger and delivers
// through the text-expansion pipelines (expansion_pipeline.h), arms the undo,
// counts the use and tells the front end. Synthetic input raised by a job is
// lowered by a scope guard, also when the job fails midway.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "keyboard/expansion_pipeline.h"

namespace quillon::keyboard {

inline constexpr std::chrono::milliseconds kJobSettleDelay{20};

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
};

struct TemplateExpansionRequest {
  std::string template_id;
  std::string preview;
  nlohmann::json clipboard_data;
  core::SteadyTime started{};
  uint64_t delete_count = 0;
  bool partial = false;
};

void snippet_expansion_job(SnippetExpansionRequest r);
void template_expansion_job(TemplateExpansionRequest r);
void password_expansion_job(PasswordDelivery d);
void text_command_job(TextCommandRun r);
void genius_trigger_job(GeniusRun r);

// Raises the injecting state for its lifetime.
class SyntheticOutputScope {
 public:
  SyntheticOutputScope();
  ~SyntheticOutputScope();
  SyntheticOutputScope(const SyntheticOutputScope&) = delete;
  SyntheticOutputScope& operator=(const SyntheticOutputScope&) = delete;
};

// Characters of a text after decoding HTML entities (rich-text snippets).
uint64_t html_text_char_count(std::string_view html);

}  // namespace quillon::keyboard

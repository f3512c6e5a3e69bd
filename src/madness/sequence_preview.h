// The preview of a recorded modal-editing key sequence (a chord action of
// type `madness_sequence`): the parser runs over the keys, on a fresh state
// of its own that never touches the live mode, and every step is explained:
// the buffer line after the key, the command it completed, or why the
// sequence cannot be replayed. Problems are reported inside the reply, never
// as errors. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "madness/bindings.h"
#include "settings/chords.h"

namespace quillon::madness {

struct StepPreview {
  std::string key;     // the key as typed (a shifted letter upper-cased)
  std::string state;   // the parser's buffer line after the key
  std::optional<std::string> action;
  std::optional<std::string> error;
};

struct SequencePreview {
  bool valid = false;
  std::optional<std::string> error;
  std::vector<StepPreview> steps;
};

SequencePreview madness_sequence_preview(const std::vector<settings::MadnessSeqKey>& keys,
                                         const BindingOverrides& primary, const BindingOverrides& secondary);

// {valid, error?, steps: [{key, state, action?, error?}]}, keys in that order.
nlohmann::ordered_json sequence_preview_json(const SequencePreview& p);

}  // namespace quillon::madness

// The query actions of modal editing: move the caret to the n-th occurrence
// of a typed text after or before the caret (the document is learnt by
// selecting to its end or start and copying it), the decomposed walk by
// lines and columns, and the actions on a word recognised on screen: a click
// that puts the caret at its start, a verb from the caret to the word, a verb
// over the span between two words. Each is the body of one action thread;
// each holds the text-acquisition lock while it uses the pasteboard and
// restores the user's pasteboard unless a copy or cut put new content there.
// Typed query texts reach the log as lengths only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "madness/commands.h"
#include "madness/mode.h"

namespace quillon::madness {

void madness_query_forward(const std::string& query, uint32_t count);
void madness_query_back(const std::string& query, uint32_t count);
void madness_query_decomposed(const std::string& query, uint32_t count);
// (x, y): the word's centre in pixels.
void madness_word_click(int32_t x, int32_t y);
// The word's box left, top and height in pixels.
void madness_word_verb(int32_t x, int32_t y, int32_t h, MadnessVerb verb);
// `a` comes before `b` on screen; no verb (nullopt) or copy copies the span
// through the span copy (madness_parts.h), with `words`, the recognised
// words the two were picked from; a copy that yields nothing plays the
// failure cue.
void madness_between_verb(const ScopeWord& a, const ScopeWord& b, std::optional<MadnessVerb> verb,
                          const std::vector<ScopeWord>& words = {});

}  // namespace quillon::madness

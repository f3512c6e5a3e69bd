// Short letter labels for on-screen targets (query matches, highlighted
// words, clickable elements), so the user picks one by typing its label.
// The labels of one call are prefix-free and assigned in target order: one
// character while they suffice, then two for every target, then a tier in
// which the last first-characters become three-character prefixes. Past the
// alphabet's capacity the labels run out (WARN) and callers drop the targets
// that got none. Pure apart from its log lines ("hints/labels"); any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillon::windows {

// Home row first.
inline constexpr std::string_view kWordLabelAlphabet = "asdfghjklqwertyuiopzxcvbnm";

// Labels for n targets from the alphabet's characters (ASCII, no repeats).
std::vector<std::string> hint_labels_assign(size_t n, std::string_view alphabet);

}  // namespace quillon::windows

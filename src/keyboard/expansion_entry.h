// The keyboard's one entry into text expansion. The typing stage hands it
// each key press it handles, each word boundary (Space, Tab, a layer's text
// with a space) and, while expansion as-you-type is on, each typed
// character; the router hands it the click that ends the typed context.
// Expansion answers whether it started an expansion (the key is consumed).
// The keyboard does not know what expansion does with them.
// Called on the dispatch thread inside a routing pass, or on a hook-worker.
#pragma once

#include <atomic>
#include <functional>

namespace quillon::keyboard {

struct TypedInput {
  enum class Kind { KeyPressed, WordBoundary, Character, Click };
  Kind kind;
  // The hook's completion-popup flag, lowered when an expansion starts.
  std::atomic<bool>* popup_visible = nullptr;
};

using ExpansionEntry = std::function<bool(const TypedInput&)>;

}  // namespace quillon::keyboard

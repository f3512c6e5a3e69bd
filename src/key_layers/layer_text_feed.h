// The layer text feed: the pool job that outputs one keyboard-layer key's
// mapping and feeds what it typed into the key buffer as if the user had
// typed it. A special-key name (any letter case) taps that key and feeds
// nothing; any other text is typed, and fed character by character unless it
// holds a control character (then the buffer is emptied). A short follow-up
// 30 ms later posts the prefix-match feedback and runs the expansion check
// (with a Space fed: as at a delimiter; otherwise only with as-you-type on);
// only the newest feed's follow-up acts. Posted by the layer step of the
// router; runs on the hook-worker pool.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/macos/tap/input_hold.h"

namespace quillon::key_layers {

inline constexpr std::chrono::milliseconds kFeedCatchUpDelay{5};
inline constexpr std::chrono::milliseconds kFeedKeyHold{10};
inline constexpr std::chrono::milliseconds kFeedFollowUpDelay{30};

struct LayerOutputRequest {
  std::atomic<bool>* popup_visible = nullptr;
  std::string output;     // a key name or literal text
  bool catch_up = false;  // erase the layer trigger's character first
  bool play_cue = false;  // the layer cue after the output
  // The person's input waits while the output is typed (opened when posted).
  std::shared_ptr<platform::macos::InputHold> hold = nullptr;
};

std::atomic<uint64_t>& feed_generation();

void buffer_feed_thread(LayerOutputRequest r);
void buffer_feed_followup(std::atomic<bool>* popup_visible, uint64_t g, bool pushed, bool space_seen);
// Posts buffer_feed_thread to the hook-worker pool.
void layer_output_post(LayerOutputRequest r);

}  // namespace quillon::key_layers

// The two jobs at the ends of the image paster's flow, run on the input
// pipeline's worker pool (never on the main thread or the hook's thread):
// the start job readies the keyboard and tells the front end to begin the
// selection; the paste job puts the armed text into the focused application
// and reports the outcome as "image-paster-complete" {success, chars}.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace quillon::shell {
class App;
}

namespace quillon::image_paster {

inline constexpr std::chrono::milliseconds kStartSettle{50};
inline constexpr std::chrono::milliseconds kPasteSettle{150};
inline constexpr std::chrono::milliseconds kPasteChordDelay{10};

// Runs a job on the input pipeline's worker pool.
void image_paster_post(std::function<void()> job);

// Releases Alt, left Shift and left Control (the trigger shortcut's
// modifiers; failures ignored), waits 50 ms, emits "image-paster-start".
void image_paster_start_job(shell::App* app);

// Waits 150 ms, writes the text to the pasteboard as plain text, and when
// that worked waits 10 ms and sends Command-V. `success` is true only when
// both the write and the chord went through; `chars` is the text's length
// in UTF-8 bytes. The pasteboard keeps the text afterwards.
void image_paster_paste_job(shell::App* app, std::string text);

}  // namespace quillon::image_paster

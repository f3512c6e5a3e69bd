// Text recognition of an image, standing for the system's text recognizer:
// runs Tesseract on the pixels and answers one observation per text line, in
// reading order. An observation has its top candidate (the line's text, words
// joined by one space) with a confidence, and answers the bounding box of any
// range of that text (UTF-16 offsets, like the system's API) as a normalised
// box: 0..1 of the image, origin at the bottom-left.
//
// Languages are given as the recognizer's tags ("en-US", "es-ES"); those whose
// Tesseract data is installed are used, and recognition fails when none is.
// Any thread; recognitions run one at a time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "platform/host/screen_images_png.h"

namespace quillon::platform::host {

struct NormalizedBox {
  double x = 0, y = 0, width = 0, height = 0;
};

struct RecognizedText {
  std::string string;
  float confidence = 0;  // 0..1
};

class TextObservation {
 public:
  struct Word {
    size_t utf16_offset = 0;
    size_t utf16_length = 0;
    NormalizedBox box;
    float confidence = 0;
  };

  TextObservation(RecognizedText candidate, std::vector<Word> words);

  // topCandidates(1): none when the line has no text.
  std::optional<RecognizedText> top_candidate() const;
  // The union of the boxes of the words the range touches; none when it touches none.
  std::optional<NormalizedBox> bounding_box_for_range(size_t utf16_offset, size_t utf16_length) const;
  const std::vector<Word>& words() const { return words_; }

 private:
  RecognizedText candidate_;
  std::vector<Word> words_;
};

core::Result<std::vector<TextObservation>> recognize_text(const RgbImage& image,
                                                          const std::vector<std::string>& languages);

// UTF-16 length of UTF-8 text (invalid bytes count one unit each).
size_t utf16_length(std::string_view utf8);

}  // namespace quillon::platform::host

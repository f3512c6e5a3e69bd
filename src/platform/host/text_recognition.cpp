#include "platform/host/text_recognition.h"

#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "core/utf8.h"

namespace quillon::platform::host {
namespace {

// The system's language tags and the Tesseract data that serves them.
const std::map<std::string, std::string>& tesseract_languages() {
  static const std::map<std::string, std::string> m = {
      {"en-US", "eng"}, {"en-GB", "eng"}, {"es-ES", "spa"}, {"de-DE", "deu"},
      {"fr-FR", "fra"}, {"it-IT", "ita"}, {"pt-BR", "por"}};
  return m;
}

// Small screen text is recognised far better when enlarged; images up to this
// many pixels are scaled by two before recognition.
constexpr long kUpscaleBelowPixels = 1'500'000;

struct Engine {
  std::mutex mu;
  std::string requested;  // the languages last asked for
  std::string loaded;     // the installed ones among them, as the API was initialised
  std::unique_ptr<tesseract::TessBaseAPI> api;
};

Engine& engine() {
  static Engine* e = new Engine();
  return *e;
}

bool init_api(Engine& e, const std::string& langs) {
  auto api = std::make_unique<tesseract::TessBaseAPI>();
  if (api->Init(nullptr, langs.c_str(), tesseract::OEM_LSTM_ONLY) != 0) return false;
  api->SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
  api->SetVariable("debug_file", "/dev/null");
  e.api = std::move(api);
  e.loaded = langs;
  return true;
}

// Initialises the engine for the requested languages whose data is installed;
// false when none is. English is a dependency of the host; loading it first
// tells where the data folder is, so missing languages are skipped without the
// library complaining about them.
bool ensure_engine(Engine& e, const std::vector<std::string>& languages) {
  std::vector<std::string> wanted;
  for (const auto& tag : languages) {
    auto it = tesseract_languages().find(tag);
    if (it != tesseract_languages().end() &&
        std::find(wanted.begin(), wanted.end(), it->second) == wanted.end()) {
      wanted.push_back(it->second);
    }
  }
  std::string requested;
  for (const auto& w : wanted) requested += (requested.empty() ? "" : "+") + w;
  if (requested.empty()) return false;
  if (e.api && e.requested == requested) return !e.loaded.empty();
  e.requested = requested;
  e.loaded.clear();
  e.api.reset();
  auto probe = std::make_unique<tesseract::TessBaseAPI>();
  if (probe->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) return false;
  std::filesystem::path data_dir = probe->GetDatapath();
  probe->End();
  std::string available;
  for (const auto& w : wanted) {
    std::error_code ec;
    if (std::filesystem::exists(data_dir / (w + ".traineddata"), ec)) {
      available += (available.empty() ? "" : "+") + w;
    }
  }
  if (available.empty()) return false;
  return init_api(e, available);
}

RgbImage upscale2(const RgbImage& in) {
  RgbImage out;
  out.width = in.width * 2;
  out.height = in.height * 2;
  out.pixels.resize(static_cast<size_t>(out.width) * out.height * 3);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) std::copy_n(in.at(x / 2, y / 2), 3, out.at(x, y));
  }
  return out;
}

}  // namespace

size_t utf16_length(std::string_view s) {
  size_t units = 0;
  for (size_t i = 0; i < s.size();) {
    core::Utf8Char c = core::utf8_decode(s, i);
    units += c.cp >= 0x10000 ? 2 : 1;
    i += c.len;
  }
  return units;
}

TextObservation::TextObservation(RecognizedText candidate, std::vector<Word> words)
    : candidate_(std::move(candidate)), words_(std::move(words)) {}

std::optional<RecognizedText> TextObservation::top_candidate() const {
  if (candidate_.string.empty()) return std::nullopt;
  return candidate_;
}

std::optional<NormalizedBox> TextObservation::bounding_box_for_range(size_t offset, size_t length) const {
  if (length == 0) return std::nullopt;
  std::optional<NormalizedBox> box;
  double right = 0, top = 0;
  for (const Word& w : words_) {
    if (w.utf16_offset + w.utf16_length <= offset || w.utf16_offset >= offset + length) continue;
    if (!box) {
      box = w.box;
      right = w.box.x + w.box.width;
      top = w.box.y + w.box.height;
      continue;
    }
    box->x = std::min(box->x, w.box.x);
    box->y = std::min(box->y, w.box.y);
    right = std::max(right, w.box.x + w.box.width);
    top = std::max(top, w.box.y + w.box.height);
  }
  if (box) {
    box->width = right - box->x;
    box->height = top - box->y;
  }
  return box;
}

core::Result<std::vector<TextObservation>> recognize_text(const RgbImage& image,
                                                          const std::vector<std::string>& languages) {
  if (image.width <= 0 || image.height <= 0) return core::err("image has no pixels");
  Engine& e = engine();
  std::lock_guard g(e.mu);
  if (!ensure_engine(e, languages)) return core::err("no recognition language available");

  const bool enlarge = static_cast<long>(image.width) * image.height <= kUpscaleBelowPixels;
  RgbImage scaled;
  const RgbImage& input = enlarge ? (scaled = upscale2(image)) : image;
  const double factor = enlarge ? 2.0 : 1.0;

  // Tesseract asks OpenMP for a fixed team of threads, which spin while they
  // wait: on a busy machine one recognition then takes seconds instead of
  // milliseconds. Dynamic teams shrink to what the machine's load leaves free.
  omp_set_dynamic(1);
  tesseract::TessBaseAPI& api = *e.api;
  api.SetImage(input.pixels.data(), input.width, input.height, 3, input.width * 3);
  api.SetSourceResolution(static_cast<int>(96 * factor));
  if (api.Recognize(nullptr) != 0) {
    api.Clear();
    return core::err("text recognition failed");
  }

  std::vector<TextObservation> observations;
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  std::string line;
  std::vector<TextObservation::Word> words;
  float line_confidence = 0;
  auto finish_line = [&] {
    if (!words.empty()) observations.emplace_back(RecognizedText{line, line_confidence}, std::move(words));
    line.clear();
    words.clear();
  };
  const double w = image.width, h = image.height;
  if (it) {
    do {
      if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
        finish_line();
        line_confidence = it->Confidence(tesseract::RIL_TEXTLINE) / 100.0f;
      }
      std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
      if (!text || text[0] == 0) continue;
      int left, top, right, bottom;
      if (!it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom)) continue;
      std::string word = text.get();
      if (!line.empty()) line += ' ';
      TextObservation::Word entry;
      entry.utf16_offset = utf16_length(line);
      entry.utf16_length = utf16_length(word);
      entry.box.x = left / factor / w;
      entry.box.width = (right - left) / factor / w;
      entry.box.height = (bottom - top) / factor / h;
      entry.box.y = 1.0 - bottom / factor / h;
      entry.confidence = it->Confidence(tesseract::RIL_WORD) / 100.0f;
      line += word;
      words.push_back(entry);
    } while (it->Next(tesseract::RIL_WORD));
  }
  finish_line();
  api.Clear();
  return observations;
}

}  // namespace quillon::platform::host

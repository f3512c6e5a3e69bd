#include "platform/host/text_recognition.h"

#include <dlfcn.h>
#include <tesseract/capi.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/loaded_library.h"
#include "core/utf8.h"

namespace quillon::platform::host {
namespace {

// Tesseract and the image libraries behind it are some fifty shared
// libraries: linked into the program they would be loaded and relocated at
// every start. The library is opened at the first recognition instead and
// driven through its C interface.
constexpr const char* kTesseractLibrary = "libtesseract.so.5";

// The entry points used, resolved once from the opened library.
struct TessApi {
  decltype(&TessBaseAPICreate) create = nullptr;
  decltype(&TessBaseAPIDelete) destroy = nullptr;
  decltype(&TessBaseAPIInit2) init = nullptr;
  decltype(&TessBaseAPIGetDatapath) datapath = nullptr;
  decltype(&TessBaseAPISetPageSegMode) set_page_seg_mode = nullptr;
  decltype(&TessBaseAPISetVariable) set_variable = nullptr;
  decltype(&TessBaseAPISetImage) set_image = nullptr;
  decltype(&TessBaseAPISetSourceResolution) set_source_resolution = nullptr;
  decltype(&TessBaseAPIRecognize) recognize = nullptr;
  decltype(&TessBaseAPIGetIterator) get_iterator = nullptr;
  decltype(&TessBaseAPIClear) clear = nullptr;
  decltype(&TessResultIteratorDelete) iterator_delete = nullptr;
  decltype(&TessResultIteratorNext) iterator_next = nullptr;
  decltype(&TessResultIteratorGetPageIteratorConst) page_iterator = nullptr;
  decltype(&TessResultIteratorGetUTF8Text) utf8_text = nullptr;
  decltype(&TessResultIteratorConfidence) confidence = nullptr;
  decltype(&TessPageIteratorIsAtBeginningOf) at_beginning_of = nullptr;
  decltype(&TessPageIteratorBoundingBox) bounding_box = nullptr;
  decltype(&TessDeleteText) delete_text = nullptr;
  void (*omp_set_max_active_levels)(int) = nullptr;  // libgomp's, when Tesseract uses OpenMP
};

core::Result<TessApi> tess_bind() {
  auto opened = core::library_open(kTesseractLibrary);
  if (!opened) return core::err(opened.error());
  void* handle = *opened;
  TessApi a;
  std::string error;
  bool ok = core::library_resolve(handle, "TessBaseAPICreate", a.create, error) &&
            core::library_resolve(handle, "TessBaseAPIDelete", a.destroy, error) &&
            core::library_resolve(handle, "TessBaseAPIInit2", a.init, error) &&
            core::library_resolve(handle, "TessBaseAPIGetDatapath", a.datapath, error) &&
            core::library_resolve(handle, "TessBaseAPISetPageSegMode", a.set_page_seg_mode, error) &&
            core::library_resolve(handle, "TessBaseAPISetVariable", a.set_variable, error) &&
            core::library_resolve(handle, "TessBaseAPISetImage", a.set_image, error) &&
            core::library_resolve(handle, "TessBaseAPISetSourceResolution", a.set_source_resolution, error) &&
            core::library_resolve(handle, "TessBaseAPIRecognize", a.recognize, error) &&
            core::library_resolve(handle, "TessBaseAPIGetIterator", a.get_iterator, error) &&
            core::library_resolve(handle, "TessBaseAPIClear", a.clear, error) &&
            core::library_resolve(handle, "TessResultIteratorDelete", a.iterator_delete, error) &&
            core::library_resolve(handle, "TessResultIteratorNext", a.iterator_next, error) &&
            core::library_resolve(handle, "TessResultIteratorGetPageIteratorConst", a.page_iterator, error) &&
            core::library_resolve(handle, "TessResultIteratorGetUTF8Text", a.utf8_text, error) &&
            core::library_resolve(handle, "TessResultIteratorConfidence", a.confidence, error) &&
            core::library_resolve(handle, "TessPageIteratorIsAtBeginningOf", a.at_beginning_of, error) &&
            core::library_resolve(handle, "TessPageIteratorBoundingBox", a.bounding_box, error) &&
            core::library_resolve(handle, "TessDeleteText", a.delete_text, error);
  if (!ok) {
    dlclose(handle);
    return core::err(error);
  }
  a.omp_set_max_active_levels = reinterpret_cast<void (*)(int)>(dlsym(handle, "omp_set_max_active_levels"));
  return a;  // the library stays loaded for the rest of the process
}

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

struct TessApiDeleter {
  const TessApi* api;
  void operator()(TessBaseAPI* h) const { api->destroy(h); }
};
using TessHandle = std::unique_ptr<TessBaseAPI, TessApiDeleter>;

struct Engine {
  std::mutex mu;
  std::optional<core::Result<TessApi>> lib;  // bound at the first recognition
  std::string requested;  // the languages last asked for
  std::string loaded;     // the installed ones among them, as the API was initialised
  TessHandle api{nullptr, TessApiDeleter{nullptr}};
};

Engine& engine() {
  static Engine* e = new Engine();
  return *e;
}

TessHandle new_handle(const TessApi& t) { return TessHandle(t.create(), TessApiDeleter{&t}); }

// Makes an API initialised for `langs` the engine's.
void use_api(Engine& e, const TessApi& t, TessHandle api, const std::string& langs) {
  t.set_page_seg_mode(api.get(), tesseract::PSM_SPARSE_TEXT);
  t.set_variable(api.get(), "debug_file", "/dev/null");
  e.api = std::move(api);
  e.loaded = langs;
}

bool init_api(Engine& e, const TessApi& t, const std::string& langs) {
  auto api = new_handle(t);
  if (t.init(api.get(), nullptr, langs.c_str(), tesseract::OEM_LSTM_ONLY) != 0) return false;
  use_api(e, t, std::move(api), langs);
  return true;
}

// Initialises the engine for the requested languages whose data is installed;
// false when none is. English is a dependency of the host; loading it first
// tells where the data folder is, so missing languages are skipped without the
// library complaining about them.
bool ensure_engine(Engine& e, const TessApi& t, const std::vector<std::string>& languages) {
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
  auto probe = new_handle(t);
  if (t.init(probe.get(), nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) return false;
  const std::filesystem::path data_dir = t.datapath(probe.get());
  std::string available;
  for (const auto& w : wanted) {
    std::error_code ec;
    if (std::filesystem::exists(data_dir / (w + ".traineddata"), ec)) {
      available += (available.empty() ? "" : "+") + w;
    }
  }
  if (available.empty()) return false;
  // English alone is what the probe loaded: it serves as it is, rather than
  // loading the same model a second time (the longest step of the first
  // recognition).
  if (available == "eng") {
    use_api(e, t, std::move(probe), available);
    return true;
  }
  probe.reset();
  return init_api(e, t, available);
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
  if (!e.lib) e.lib = tess_bind();
  if (!*e.lib) return core::err("text recognition is not available: " + e.lib->error());
  const TessApi& t = **e.lib;
  // Tesseract asks OpenMP for teams of up to ten threads per step, which spin
  // while they wait: on a busy machine one recognition then takes seconds
  // instead of a tenth of one, and the spinning takes the processors from the
  // rest of the program. A screen's text is read as fast on the calling thread
  // alone, so no parallel region gets a team.
  if (t.omp_set_max_active_levels) t.omp_set_max_active_levels(0);
  if (!ensure_engine(e, t, languages)) return core::err("no recognition language available");

  const bool enlarge = static_cast<long>(image.width) * image.height <= kUpscaleBelowPixels;
  RgbImage scaled;
  const RgbImage& input = enlarge ? (scaled = upscale2(image)) : image;
  const double factor = enlarge ? 2.0 : 1.0;

  TessBaseAPI* api = e.api.get();
  t.set_image(api, input.pixels.data(), input.width, input.height, 3, input.width * 3);
  t.set_source_resolution(api, static_cast<int>(96 * factor));
  if (t.recognize(api, nullptr) != 0) {
    t.clear(api);
    return core::err("text recognition failed");
  }

  std::vector<TextObservation> observations;
  std::unique_ptr<TessResultIterator, decltype(t.iterator_delete)> it(t.get_iterator(api), t.iterator_delete);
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
    const TessPageIterator* page = t.page_iterator(it.get());
    do {
      if (t.at_beginning_of(page, tesseract::RIL_TEXTLINE)) {
        finish_line();
        line_confidence = t.confidence(it.get(), tesseract::RIL_TEXTLINE) / 100.0f;
      }
      std::unique_ptr<char, decltype(t.delete_text)> text(t.utf8_text(it.get(), tesseract::RIL_WORD), t.delete_text);
      if (!text || text.get()[0] == 0) continue;
      int left, top, right, bottom;
      if (!t.bounding_box(page, tesseract::RIL_WORD, &left, &top, &right, &bottom)) continue;
      std::string word = text.get();
      if (!line.empty()) line += ' ';
      TextObservation::Word entry;
      entry.utf16_offset = utf16_length(line);
      entry.utf16_length = utf16_length(word);
      entry.box.x = left / factor / w;
      entry.box.width = (right - left) / factor / w;
      entry.box.height = (bottom - top) / factor / h;
      entry.box.y = 1.0 - bottom / factor / h;
      entry.confidence = t.confidence(it.get(), tesseract::RIL_WORD) / 100.0f;
      line += word;
      words.push_back(entry);
    } while (t.iterator_next(it.get(), tesseract::RIL_WORD));
  }
  finish_line();
  t.clear(api);
  return observations;
}

}  // namespace quillon::platform::host

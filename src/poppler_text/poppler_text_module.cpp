#include "poppler_text_module.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

namespace {

// poppler reports its errors through one process-wide function; each thread
// keeps the last message it caused.
thread_local std::string t_last_error;

void keep_error(const std::string& message, void*) { t_last_error = message; }

void install_error_function() {
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function(keep_error, nullptr); });
}

std::string error_or(std::string fallback) {
  std::string e = t_last_error;
  while (!e.empty() && (e.back() == '\n' || e.back() == ' ')) e.pop_back();
  // poppler-cpp puts the message's category in front.
  for (std::string_view prefix : {"error: ", "syntax error: ", "Syntax Error: "})
    if (e.starts_with(prefix)) e.erase(0, prefix.size());
  return e.empty() ? std::move(fallback) : e;
}

int answer(int outcome, const std::string& text, char** out, size_t* out_size) {
  *out = static_cast<char*>(std::malloc(text.size() + 1));
  if (!*out) return kPopplerPanicked;  // the caller reports the missing message
  std::memcpy(*out, text.data(), text.size());
  (*out)[text.size()] = 0;
  *out_size = text.size();
  return outcome;
}

int extract(const char* data, size_t size, char** out, size_t* out_size) {
  install_error_function();
  t_last_error.clear();
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_raw_data(data, static_cast<int>(size)));
  if (!doc) return answer(kPopplerFailed, error_or("the file could not be read as a PDF document"), out, out_size);
  if (doc->is_locked()) return answer(kPopplerFailed, "the document is encrypted and needs a password", out, out_size);
  std::string text;
  for (int i = 0; i < doc->pages(); ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    if (!page) continue;
    poppler::byte_array utf8 = page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
    std::string page_text(utf8.begin(), utf8.end());
    std::erase(page_text, '\f');
    if (page_text.empty()) continue;
    text += page_text;
    if (text.back() != '\n') text += '\n';
  }
  return answer(kPopplerText, text, out, out_size);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int quillon_poppler_text(const char* data, size_t size, char** out,
                                                                          size_t* out_size) {
  *out = nullptr;
  *out_size = 0;
  try {
    return extract(data, size, out, out_size);
  } catch (const std::exception& e) {
    return answer(kPopplerPanicked, e.what(), out, out_size);
  } catch (...) {
    return answer(kPopplerPanicked, "unknown panic payload", out, out_size);
  }
}

#include "references/extract/poppler_text.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <exception>
#include <memory>
#include <mutex>

#include "core/env.h"
#include "core/utf8.h"

namespace quillon::references {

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

core::Result<std::string> extract(const std::filesystem::path& path) {
  install_error_function();
  t_last_error.clear();
  auto bytes = core::env().read_file(path);
  if (!bytes) return core::err(bytes.error());
  if (bytes->empty()) return core::err("the file is empty");
  std::unique_ptr<poppler::document> doc(
      poppler::document::load_from_raw_data(bytes->data(), static_cast<int>(bytes->size())));
  if (!doc) return core::err(error_or("the file could not be read as a PDF document"));
  if (doc->is_locked()) return core::err("the document is encrypted and needs a password");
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
  return core::utf8_lossy(text);
}

}  // namespace

core::Result<std::string> pdf_extract_fallback(const std::filesystem::path& path) {
  const std::string name = kBuiltInExtractor;
  try {
    auto text = extract(path);
    if (!text) return core::err(name + " failed: " + text.error());
    return text;
  } catch (const std::exception& e) {
    return core::err(name + " panicked: " + e.what());
  } catch (...) {
    return core::err(name + " panicked: unknown panic payload");
  }
}

}  // namespace quillon::references

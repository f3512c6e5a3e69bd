// The C interface of the poppler text module (libquillon_poppler_text.so),
// shared by the module and the program that opens it.
#pragma once

#include <cstddef>

extern "C" {

// What quillon_poppler_text answers.
enum QuillonPopplerOutcome { kPopplerText = 0, kPopplerFailed = 1, kPopplerPanicked = 2 };

// The text of the PDF document in `data`, each non-empty page followed by
// "\n", in reading order (kPopplerText); or why it could not be read
// (kPopplerFailed), or what the library threw (kPopplerPanicked). `*out` is
// the text or the message, allocated with malloc (the caller frees it), its
// length in `*out_size`. Any thread.
using QuillonPopplerTextFn = int (*)(const char* data, size_t size, char** out, size_t* out_size);
inline constexpr const char* kQuillonPopplerTextSymbol = "quillon_poppler_text";
}

// The folded form in which screen text, window titles and typed queries are
// compared, so that case and the common Latin accents do not matter: "cafe"
// finds "Café", "NINO" finds "niño". Each character takes its full Unicode
// lower-case mapping (one to three characters, without context: "İ" gives
// "i" and U+0307), and then the precomposed Latin-1 vowels with grave,
// acute, circumflex, tilde, diaeresis or ring, "ç", "ñ", "ý", "ÿ" and the
// macron vowels ā ē ī ō ū become their plain letter. Everything else passes
// unchanged (æ, ø, ß, ă, ą, combining marks): nothing is removed or
// inserted, so the result has as many characters as the lower-cased text.
// Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace quillon::core {

std::string fold_text_for_match(std::string_view text);

// The same fold keeping only the ASCII letters and digits it yields: spaces,
// punctuation, other scripts and the letters without a plain form are
// dropped ("Écran 2" gives "ecran2", "日本" gives ""). The key on which names
// are matched by their typed beginning.
std::string fold_alnum_for_match(std::string_view text);

// The full Unicode lower case of the text (root locale), nothing folded:
// the key by which names are sorted.
std::string unicode_lower(std::string_view text);

}  // namespace quillon::core

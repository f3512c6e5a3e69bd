// Date and time tokens in snippet text: "{{date}}", "{{time}}" and
// "{{date:SPEC}}" / "{{time:SPEC}}", SPEC = FORMAT ("|" MODIFIER)*. FORMAT is
// empty (ISO date, HH:MM:SS), a strftime pattern (contains "%"), a named
// format ("iso", "short", "long", ... for dates; "iso", "long", "short",
// "12h", "12hs" for times) or any other text, which comes out literally.
// Modifiers: "cap", the anchors "som", "eom", "sow", "eow", and shifts
// "+N<unit>" / "-N<unit>" (min, h, d, w, mo, y; N at most 100000). One bad
// modifier drops them all. Month and weekday names are English or Chilean
// Spanish, by the uiLanguage setting. The time is local time of
// core::clock(). A token that cannot be evaluated stays as written.
// Any thread.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace quillon::snippets {

enum class DateLocale : uint8_t { En, EsCl };

// Every date and time token of `text` replaced; all tokens see one instant.
std::string datetime_tokens_expand(std::string_view text);
// The same for a command argument.
inline std::string datetime_tokens_expand_text(const std::string& text) { return datetime_tokens_expand(text); }
// One token's value at local time `now`, or nothing when it stays as written.
std::optional<std::string> datetime_token_eval(const std::tm& now, std::string_view spec, bool is_time,
                                               DateLocale locale);
// Month 1..12 (0 clamps to January, above 12 to December).
std::string_view month_name(DateLocale locale, unsigned month, bool abbreviated);
// Weekday 0 = Monday .. 6 = Sunday.
std::string_view weekday_name(DateLocale locale, unsigned weekday, bool abbreviated);
// The locale of the uiLanguage setting ("auto": the system's language).
DateLocale datetime_locale();

}  // namespace quillon::snippets

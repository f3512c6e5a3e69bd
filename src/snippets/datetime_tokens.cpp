#include "snippets/datetime_tokens.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/logger.h"
#include "core/clock.h"
#include "core/env.h"
#include "settings/store/settings_store.h"

namespace quillon::snippets {

namespace {

constexpr int64_t kMaxShift = 100000;
constexpr std::string_view kLogTarget = "expansion/template";

constexpr std::string_view kMonthsEn[2][12] = {
    {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November",
     "December"},
    {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"}};
constexpr std::string_view kMonthsEs[2][12] = {
    {"enero", "febrero", "marzo", "abril", "mayo", "junio", "julio", "agosto", "septiembre", "octubre", "noviembre",
     "diciembre"},
    {"ene", "feb", "mar", "abr", "may", "jun", "jul", "ago", "sep", "oct", "nov", "dic"}};
constexpr std::string_view kDaysEn[2][7] = {
    {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"},
    {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}};
constexpr std::string_view kDaysEs[2][7] = {
    {"lunes", "martes", "miércoles", "jueves", "viernes", "sábado", "domingo"},
    {"lun", "mar", "mié", "jue", "vie", "sáb", "dom"}};

std::string lower_trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  std::string out(s.substr(b, e - b));
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

enum class Unit { Minute, Hour, Day, Week, Month, Year };
enum class Anchor { StartOfMonth, EndOfMonth, StartOfWeek, EndOfWeek };

struct Modifier {
  enum class Kind { Cap, Anchor, Shift } kind;
  Anchor anchor = Anchor::StartOfMonth;
  int64_t n = 0;
  Unit unit = Unit::Day;
};

std::optional<Modifier> parse_modifier(std::string_view raw) {
  std::string m = lower_trim(raw);
  if (m == "cap") return Modifier{Modifier::Kind::Cap};
  if (m == "som") return Modifier{Modifier::Kind::Anchor, Anchor::StartOfMonth};
  if (m == "eom") return Modifier{Modifier::Kind::Anchor, Anchor::EndOfMonth};
  if (m == "sow") return Modifier{Modifier::Kind::Anchor, Anchor::StartOfWeek};
  if (m == "eow") return Modifier{Modifier::Kind::Anchor, Anchor::EndOfWeek};
  if (m.size() < 3 || (m[0] != '+' && m[0] != '-')) return std::nullopt;
  size_t i = 1;
  int64_t n = 0;
  while (i < m.size() && m[i] >= '0' && m[i] <= '9') {
    n = n * 10 + (m[i] - '0');
    if (n > kMaxShift) return std::nullopt;
    ++i;
  }
  if (i == 1) return std::nullopt;
  std::string_view unit = std::string_view(m).substr(i);
  Modifier out{Modifier::Kind::Shift};
  out.n = m[0] == '-' ? -n : n;
  if (unit == "min") out.unit = Unit::Minute;
  else if (unit == "h") out.unit = Unit::Hour;
  else if (unit == "d") out.unit = Unit::Day;
  else if (unit == "w") out.unit = Unit::Week;
  else if (unit == "mo") out.unit = Unit::Month;
  else if (unit == "y") out.unit = Unit::Year;
  else return std::nullopt;
  return out;
}

std::string modifier_log_name(const Modifier& m) {
  if (m.kind == Modifier::Kind::Anchor) {
    const char* names[] = {"StartOfMonth", "EndOfMonth", "StartOfWeek", "EndOfWeek"};
    return std::string("Anchor(") + names[static_cast<int>(m.anchor)] + ")";
  }
  const char* units[] = {"Minute", "Hour", "Day", "Week", "Month", "Year"};
  return "Shift { n: " + std::to_string(m.n) + ", unit: " + units[static_cast<int>(m.unit)] + " }";
}

int days_in_month(int year, int month0) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month0 == 1 && leap ? 29 : kDays[month0];
}

// Normalises a broken-down local time; false when it cannot be represented.
bool normalise(std::tm& t) {
  std::tm copy = t;
  copy.tm_isdst = -1;
  std::time_t secs = std::mktime(&copy);
  if (secs == static_cast<std::time_t>(-1)) return false;
  t = copy;
  return true;
}

bool apply(std::tm& t, const Modifier& m) {
  std::tm x = t;
  if (m.kind == Modifier::Kind::Anchor) {
    int monday_index = (x.tm_wday + 6) % 7;
    switch (m.anchor) {
      case Anchor::StartOfMonth: x.tm_mday = 1; break;
      case Anchor::EndOfMonth: x.tm_mday = days_in_month(x.tm_year + 1900, x.tm_mon); break;
      case Anchor::StartOfWeek: x.tm_mday -= monday_index; break;
      case Anchor::EndOfWeek: x.tm_mday += 6 - monday_index; break;
    }
    if (!normalise(x)) return false;
  } else if (m.unit == Unit::Month || m.unit == Unit::Year) {
    int64_t months = m.unit == Unit::Year ? m.n * 12 : m.n;
    int64_t total = static_cast<int64_t>(x.tm_year) * 12 + x.tm_mon + months;
    int64_t year = total >= 0 ? total / 12 : (total - 11) / 12;
    x.tm_year = static_cast<int>(year);
    x.tm_mon = static_cast<int>(total - year * 12);
    x.tm_mday = std::min(x.tm_mday, days_in_month(x.tm_year + 1900, x.tm_mon));
    if (!normalise(x)) return false;
  } else {
    static const int64_t kSecs[] = {60, 3600, 86400, 604800};
    std::tm copy = x;
    copy.tm_isdst = -1;
    std::time_t secs = std::mktime(&copy);
    if (secs == static_cast<std::time_t>(-1)) return false;
    std::time_t moved = secs + static_cast<std::time_t>(m.n * kSecs[static_cast<int>(m.unit)]);
    if (!localtime_r(&moved, &x)) return false;
  }
  t = x;
  return true;
}

std::string date_pattern(std::string_view name, DateLocale loc) {
  bool es = loc == DateLocale::EsCl;
  if (name == "iso") return "%Y-%m-%d";
  if (name == "short") return es ? "%d/%m/%Y" : "%m/%d/%Y";
  if (name == "long") return es ? "%-d de %B de %Y" : "%B %-d, %Y";
  if (name == "day") return "%-d";
  if (name == "month") return "%B";
  if (name == "monthshort") return "%b";
  if (name == "monthnum") return "%m";
  if (name == "monthyear") return es ? "%B de %Y" : "%B %Y";
  if (name == "year") return "%Y";
  if (name == "weekday") return "%A";
  if (name == "weekdayshort") return "%a";
  return {};
}

std::string time_pattern(std::string_view name) {
  if (name == "iso" || name == "long") return "%H:%M:%S";
  if (name == "short") return "%H:%M";
  if (name == "12h") return "%-I:%M %p";
  if (name == "12hs") return "%-I:%M:%S %p";
  return {};
}

std::string localise(std::string_view p, const std::tm& t, DateLocale loc) {
  std::string out;
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] != '%' || i + 1 >= p.size()) {
      out += p[i];
      continue;
    }
    char c = p[i + 1];
    unsigned wd = static_cast<unsigned>((t.tm_wday + 6) % 7);
    unsigned mon = static_cast<unsigned>(t.tm_mon + 1);
    if (c == 'B') out += month_name(loc, mon, false);
    else if (c == 'b' || c == 'h') out += month_name(loc, mon, true);
    else if (c == 'A') out += weekday_name(loc, wd, false);
    else if (c == 'a') out += weekday_name(loc, wd, true);
    else {
      out += p.substr(i, 2);
    }
    ++i;
  }
  return out;
}

// Every "%" sequence must be one the formatter knows; a lone "%" at the end
// is not.
bool pattern_valid(std::string_view p) {
  static constexpr std::string_view kConv = "aAbBcCdDeFgGhHIjklmMnpPrRsStTuUVwWxXyYzZ%+";
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] != '%') continue;
    ++i;
    if (i < p.size() && (p[i] == '-' || p[i] == '_' || p[i] == '0' || p[i] == '^' || p[i] == '#')) ++i;
    if (i < p.size() && (p[i] == 'E' || p[i] == 'O')) ++i;
    if (i >= p.size() || kConv.find(p[i]) == std::string_view::npos) return false;
  }
  return true;
}

std::string masked(std::string_view p) {
  std::string out;
  bool in_run = false;
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] == '%') {
      out += '%';
      if (i + 1 < p.size()) out += p[++i];
      in_run = false;
    } else if (!in_run) {
      out += "\u00b7";
      in_run = true;
    }
  }
  return out;
}

std::string format_tm(std::string_view pattern, const std::tm& t) {
  if (pattern.empty()) return {};
  std::string fmt(pattern);
  std::vector<char> buf(256 + fmt.size() * 16);
  // strftime answers 0 both for an empty result and for a short buffer; a
  // leading space tells them apart.
  fmt.insert(fmt.begin(), ' ');
  size_t n = std::strftime(buf.data(), buf.size(), fmt.c_str(), &t);
  if (n == 0) return {};
  return std::string(buf.data() + 1, n - 1);
}

void capitalise(std::string& s) {
  if (s.empty()) return;
  unsigned char c = s[0];
  if (c >= 'a' && c <= 'z') {
    s[0] = static_cast<char>(c - 'a' + 'A');
  } else if (c == 0xC3 && s.size() > 1) {
    unsigned char d = s[1];
    if (d >= 0xA0 && d <= 0xBE && d != 0xB7) s[1] = static_cast<char>(d - 0x20);  // à..þ, not ÷
  }
}

std::string replace_tokens(std::string_view text, std::string_view opener, bool is_time, const std::tm& now,
                           DateLocale loc) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t at = text.find(opener, i);
    if (at == std::string_view::npos) break;
    out.append(text.substr(i, at - i));
    size_t after = at + opener.size();
    std::optional<std::string_view> spec;
    size_t end = after;
    if (text.substr(after, 2) == "}}") {
      spec = std::string_view();
      end = after + 2;
    } else if (after < text.size() && text[after] == ':') {
      size_t close = text.find("}}", after + 1);
      if (close != std::string_view::npos) {
        spec = text.substr(after + 1, close - after - 1);
        end = close + 2;
      }
    }
    if (!spec) {
      out.append(opener);
      i = after;
      continue;
    }
    auto value = datetime_token_eval(now, *spec, is_time, loc);
    if (value) out += *value;
    else out.append(text.substr(at, end - at));
    i = end;
  }
  if (i < text.size()) out.append(text.substr(i));
  return out;
}

}  // namespace

std::string_view month_name(DateLocale locale, unsigned month, bool abbreviated) {
  unsigned m = month == 0 ? 1 : month > 12 ? 12 : month;
  return (locale == DateLocale::EsCl ? kMonthsEs : kMonthsEn)[abbreviated ? 1 : 0][m - 1];
}

std::string_view weekday_name(DateLocale locale, unsigned weekday, bool abbreviated) {
  return (locale == DateLocale::EsCl ? kDaysEs : kDaysEn)[abbreviated ? 1 : 0][weekday % 7];
}

DateLocale datetime_locale() {
  auto snap = settings::settings_snapshot();
  if (!snap || !*snap) return DateLocale::En;
  const std::string& lang = (*snap)->uiLanguage;
  if (lang == "es-CL") return DateLocale::EsCl;
  if (lang != "auto") return DateLocale::En;
  // The system's preferred language, as the host reports it through the
  // locale environment.
  for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const auto v = core::env().variable_text(var);
    if (!v) continue;
    std::string l = lower_trim(*v);
    return l.rfind("es", 0) == 0 ? DateLocale::EsCl : DateLocale::En;
  }
  return DateLocale::En;
}

std::optional<std::string> datetime_token_eval(const std::tm& now, std::string_view spec, bool is_time,
                                               DateLocale locale) {
  std::string_view format = spec;
  std::vector<Modifier> mods;
  size_t bar = spec.find('|');
  if (bar != std::string_view::npos) {
    format = spec.substr(0, bar);
    std::string_view rest = spec.substr(bar + 1);
    bool ok = true;
    while (true) {
      size_t next = rest.find('|');
      auto m = parse_modifier(rest.substr(0, next));
      if (!m) ok = false;
      else mods.push_back(*m);
      if (next == std::string_view::npos) break;
      rest = rest.substr(next + 1);
    }
    if (!ok) mods.clear();
  }
  const char* kind = is_time ? "time" : "date";
  std::tm t = now;
  bool cap = false;
  for (const auto& m : mods) {
    if (m.kind == Modifier::Kind::Cap) {
      cap = true;
      continue;
    }
    if (!apply(t, m))
      app::session_log_line(app::LogLevel::Warn, kLogTarget,
                            std::string(kind) + " modifier out of range, ignored: " + modifier_log_name(m));
  }
  std::string pattern;
  if (format.empty()) pattern = is_time ? "%H:%M:%S" : "%Y-%m-%d";
  else if (format.find('%') != std::string_view::npos) pattern = std::string(format);
  else {
    std::string name = lower_trim(format);
    pattern = is_time ? time_pattern(name) : date_pattern(name, locale);
    if (pattern.empty()) pattern = std::string(format);
  }
  std::string localised = localise(pattern, t, locale);
  if (!pattern_valid(localised)) {
    app::session_log_line(app::LogLevel::Warn, kLogTarget,
                          std::string(kind) + " format invalid, token left as-is: " + masked(localised));
    return std::nullopt;
  }
  std::string out = format_tm(localised, t);
  if (cap) capitalise(out);
  return out;
}

std::string datetime_tokens_expand(std::string_view text) {
  if (text.find("{{date") == std::string_view::npos && text.find("{{time") == std::string_view::npos)
    return std::string(text);
  std::time_t secs = std::chrono::system_clock::to_time_t(core::clock().utc_now());
  std::tm now{};
  localtime_r(&secs, &now);
  DateLocale loc = datetime_locale();
  std::string dated = replace_tokens(text, "{{date", false, now, loc);
  return replace_tokens(dated, "{{time", true, now, loc);
}

}  // namespace quillon::snippets

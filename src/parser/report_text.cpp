#include "parser/report_text.h"

#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "core/utf8.h"

namespace quillon::parser {

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(start, end - start);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out.push_back('\n');
    out += lines[i];
  }
  return out;
}

std::string_view trim_end(std::string_view s) {
  // Most lines end in an ASCII character that is no space: nothing to trim.
  if (!s.empty()) {
    const auto last = static_cast<unsigned char>(s.back());
    if (last < 0x80 && last != ' ' && (last < 0x09 || last > 0x0D)) return s;
  }
  size_t i = 0, keep = 0;
  while (i < s.size()) {
    size_t sp = core::utf8_space_at(s, i);
    if (sp) {
      i += sp;
    } else {
      i += core::utf8_decode(s, i).len;
      keep = i;
    }
  }
  return s.substr(0, keep);
}

std::string_view trim(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    size_t sp = core::utf8_space_at(s, i);
    if (!sp) break;
    i += sp;
  }
  return trim_end(s.substr(i));
}

namespace {

std::string to_utf8(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

icu::UnicodeString from_utf8(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string upper_char_at(std::string_view s, size_t i, size_t len) {
  std::string out(s.substr(0, i));
  icu::UnicodeString u = from_utf8(s.substr(i, len));
  u.toUpper(icu::Locale::getRoot());
  out += to_utf8(u);
  out += s.substr(i + len);
  return out;
}

}  // namespace

std::string lower(std::string_view s) {
  bool ascii_only = true;
  for (unsigned char c : s) ascii_only &= c < 0x80;
  if (ascii_only) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  icu::UnicodeString u = from_utf8(s);
  u.toLower(icu::Locale::getRoot());
  return to_utf8(u);
}

std::string upper_first_letter(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    auto c = core::utf8_decode(s, i);
    if (u_hasBinaryProperty(static_cast<UChar32>(c.cp), UCHAR_ALPHABETIC)) {
      if (!u_hasBinaryProperty(static_cast<UChar32>(c.cp), UCHAR_LOWERCASE)) return std::string(s);
      return upper_char_at(s, i, c.len);
    }
    i += c.len;
  }
  return std::string(s);
}

std::string upper_first(std::string_view s) {
  if (s.empty()) return {};
  return upper_char_at(s, 0, core::utf8_decode(s, 0).len);
}

bool has_alphanumeric(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    auto c = core::utf8_decode(s, i);
    auto cp = static_cast<UChar32>(c.cp);
    if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
    auto cat = u_charType(cp);
    if (cat == U_DECIMAL_DIGIT_NUMBER || cat == U_LETTER_NUMBER || cat == U_OTHER_NUMBER) return true;
    i += c.len;
  }
  return false;
}

std::string spanish_list(const std::vector<std::string>& items) {
  if (items.empty()) return {};
  if (items.size() == 1) return items[0];
  std::string out;
  for (size_t i = 0; i + 1 < items.size(); ++i) {
    if (i) out += ", ";
    out += items[i];
  }
  out += " y ";
  out += items.back();
  return out;
}

}  // namespace quillon::parser

#include "clipboard/html_to_text.h"

#include "core/utf8.h"

namespace quillon::clipboard {
namespace {

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  for (;;) {
    size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

// Every match of "<[^>]*>" removed: from each '<' through the next '>'.
std::string strip_tags(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    size_t open = text.find('<', pos);
    if (open == std::string_view::npos) break;
    size_t close = text.find('>', open + 1);
    if (close == std::string_view::npos) break;  // no later '<' can close either
    out.append(text.substr(pos, open - pos));
    pos = close + 1;
  }
  out.append(text.substr(pos));
  return out;
}

// Every run of three or more line feeds becomes exactly two.
std::string squeeze_line_feeds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '\n') {
      out += text[i++];
      continue;
    }
    size_t run = 0;
    while (i < text.size() && text[i] == '\n') ++run, ++i;
    out.append(run >= 3 ? 2 : run, '\n');
  }
  return out;
}


// Length of the White_Space character ending just before s[end], or 0.
size_t space_before(std::string_view s, size_t end) {
  for (size_t len = 1; len <= 3 && len <= end; ++len) {
    if (core::utf8_space_at(s, end - len) == len) return len;
  }
  return 0;
}

}  // namespace

std::string trim_unicode_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t n = core::utf8_space_at(text, begin);
    if (n == 0) break;
    begin += n;
  }
  size_t end = text.size();
  while (end > begin) {
    size_t n = space_before(text, end);
    if (n == 0) break;
    end -= n;
  }
  return std::string(text.substr(begin, end - begin));
}

std::string html_to_plain_text(std::string_view html) {
  std::string text(html);
  static constexpr std::string_view kLineEnds[] = {"</p>",  "<br>",  "<br/>", "<br />", "</div>",
                                                   "</li>", "</tr>", "</h1>", "</h2>",  "</h3>",
                                                   "</h4>", "</h5>", "</h6>"};
  for (std::string_view tag : kLineEnds) text = replace_all(text, tag, "\n");
  text = replace_all(text, "<li>", "\xE2\x80\xA2 ");
  text = replace_all(text, "</td>", "\t");
  text = replace_all(text, "</th>", "\t");
  text = strip_tags(text);
  static constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
      {"&nbsp;", " "}, {"&lt;", "<"},   {"&gt;", ">"}, {"&quot;", "\""},
      {"&#39;", "'"},  {"&apos;", "'"}, {"&amp;", "&"}};
  for (auto [from, to] : kEntities) text = replace_all(text, from, to);
  text = squeeze_line_feeds(text);
  return trim_unicode_space(text);
}

}  // namespace quillon::clipboard

#include "snippets/expansion_variables.h"

#include "snippets/datetime_tokens.h"

namespace quillon::snippets {

namespace {

constexpr size_t kMaxEntityName = 10;

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  size_t at = 0;
  while ((at = s.find(from, at)) != std::string::npos) {
    s.replace(at, from.size(), to);
    at += to.size();
  }
}

}  // namespace

bool contains_ocr_variable(std::string_view text) {
  return text.find("{{ocr}}") != std::string_view::npos || text.find("{{ocr:") != std::string_view::npos;
}

std::optional<std::string> ocr_variable_spec_parse(std::string_view text) {
  size_t at = text.find("{{ocr:");
  if (at == std::string_view::npos) return std::nullopt;
  size_t from = at + 6;
  size_t close = text.find("}}", from);
  if (close == std::string_view::npos || close == from) return std::nullopt;
  return std::string(text.substr(from, close - from));
}

std::string ocr_variable_substitute(std::string_view text, std::string_view recognised) {
  std::string out(text);
  size_t search = 0;
  while (true) {
    size_t at = out.find("{{ocr:", search);
    if (at == std::string::npos) break;
    size_t close = out.find("}}", at + 6);
    if (close == std::string::npos) break;  // unclosed: left in place
    std::string token = out.substr(at, close + 2 - at);
    std::string before = out.substr(0, at);
    replace_all(out, token, recognised);
    // Continue after the replaced text so a recognised text holding "{{ocr:"
    // is not taken for a token.
    search = before.size() + recognised.size();
  }
  replace_all(out, "{{ocr}}", recognised);
  return out;
}

std::string snippet_variables_resolve(std::string_view text) {
  std::string out = datetime_tokens_expand(text);
  replace_all(out, "{{clipboard}}", "");
  return out;
}

std::string html_entities_decode(std::string_view html) {
  std::string out;
  bool in_tag = false;
  bool in_entity = false;
  std::string name;
  for (char c : html) {
    if (in_entity) {
      if (c == ';') {
        in_entity = false;
        if (name == "amp") out += '&';
        else if (name == "lt") out += '<';
        else if (name == "gt") out += '>';
        else if (name == "quot") out += '"';
        else if (name == "apos") out += '\'';
        else if (name == "nbsp") out += ' ';
        continue;
      }
      name += c;
      if (name.size() > kMaxEntityName) {
        in_entity = false;
        out += '&';
        out += name;
      }
      continue;
    }
    if (in_tag) {
      if (c == '>') in_tag = false;
      continue;
    }
    if (c == '<') in_tag = true;
    else if (c == '>') continue;
    else if (c == '&') {
      in_entity = true;
      name.clear();
    } else out += c;
  }
  if (in_entity) {
    out += '&';
    out += name;
  }
  return out;
}

}  // namespace quillon::snippets

#include "expansion/expansion_match.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

#include "keyboard/key_buffer.h"
#include "keyboard/text_classes.h"

namespace quillon::expansion {

using keyboard::is_unicode_alnum;
using keyboard::utf8_char_before;
using keyboard::utf8_char_count;
using keyboard::utf8_last_white_end;
using keyboard::utf8_trim_end_white;

namespace {

bool ends_with(std::string_view s, std::string_view t) {
  return !t.empty() && s.size() >= t.size() && s.back() == t.back() &&
         s.compare(s.size() - t.size(), t.size(), t) == 0;
}

bool starts_with_longer(std::string_view s, std::string_view t) { return s.size() > t.size() && s.starts_with(t); }

bool ascii_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim_white(std::string_view s) {
  // Fast path: most triggers start and end with a visible ASCII character.
  if (!s.empty() && static_cast<unsigned char>(s.back()) < 0x80 && !ascii_white(s.back()) && !ascii_white(s.front()))
    return s;
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) s.remove_prefix(1);
  s = s.substr(0, utf8_trim_end_white(s));
  return s;
}

// The snippet's triggers: abbreviation then aliases, trimmed, empty ones dropped.
template <typename F>
void for_each_trigger(const SnippetItem& s, F&& f) {
  if (auto t = trim_white(s.abbreviation); !t.empty()) f(t);
  for (const auto& a : s.aliases)
    if (auto t = trim_white(a); !t.empty()) f(t);
}

uint32_t bucket_key(std::string_view t) {
  auto last = static_cast<unsigned char>(t.back());
  if (t.size() == 1) return 0x10000u | last;
  return (static_cast<uint32_t>(static_cast<unsigned char>(t[t.size() - 2])) << 8) | last;
}

struct Ctx {
  std::string_view typed;
  uint64_t tail_chars;
  ExpansionMatch fire(MatchKind kind, size_t index, std::string_view trigger) const {
    ExpansionMatch m;
    m.outcome = ExpansionMatch::Fire;
    m.kind = kind;
    m.index = index;
    m.trigger = std::string(trigger);
    m.delete_count = utf8_char_count(trigger) + tail_chars;
    return m;
  }
};

std::optional<ExpansionMatch> match_text_commands(const Ctx& c, const std::vector<settings::TextCommand>& cmds) {
  for (size_t i = 0; i < cmds.size(); ++i) {
    const auto& t = cmds[i];
    if (t.disabled || !ends_with(c.typed, t.trigger) || !trigger_at_boundary(c.typed, t.trigger.size())) continue;
    bool longer = false;
    for (const auto& o : cmds)
      if (&o != &t && !o.disabled && o.trigger.size() > t.trigger.size() && ends_with(c.typed, o.trigger)) longer = true;
    if (!longer) return c.fire(MatchKind::TextCommand, i, t.trigger);
  }
  return std::nullopt;
}

std::optional<ExpansionMatch> match_genius(const Ctx& c, const std::vector<GeniusItem>& list,
                                           const ResolvedSnippetPolicy& policy) {
  for (size_t i = 0; i < list.size(); ++i) {
    const auto& g = list[i];
    if (g.disabled || trim_white(g.abbreviation).empty() || !ends_with(c.typed, g.abbreviation)) continue;
    if (!window_policy_allows(policy, g.id, g.tags, g.folder_id)) continue;
    if (!trigger_at_boundary(c.typed, g.abbreviation.size())) continue;
    bool longer = false;
    for (const auto& o : list)
      if (&o != &g && !o.disabled && o.abbreviation.size() > g.abbreviation.size() && ends_with(c.typed, o.abbreviation))
        longer = true;
    if (!longer) return c.fire(MatchKind::Genius, i, g.abbreviation);
  }
  return std::nullopt;
}

}  // namespace

SnippetTriggerIndex snippet_trigger_index_build(const std::vector<SnippetItem>& snippets) {
  SnippetTriggerIndex index;
  for (uint32_t i = 0; i < snippets.size(); ++i) {
    for_each_trigger(snippets[i], [&](std::string_view t) {
      auto& bucket = index.buckets[bucket_key(t)];
      if (bucket.empty() || bucket.back() != i) bucket.push_back(i);
    });
  }
  return index;
}

std::string_view expansion_password_word(std::string_view buffer) {
  std::string_view typed = buffer.substr(0, utf8_trim_end_white(buffer));
  size_t w = utf8_last_white_end(typed);
  return w == std::string_view::npos ? typed : typed.substr(w);
}

bool trigger_at_boundary(std::string_view typed, size_t trigger_len) {
  if (typed.size() == trigger_len) return true;
  size_t start = 0;
  return !is_unicode_alnum(utf8_char_before(typed, typed.size() - trigger_len, &start));
}

ExpansionMatch expansion_find_match(std::string_view buffer, const MatchLists& lists,
                                    const ResolvedSnippetPolicy& policy, MatchOptions options) {
  const bool as_you_type = options.as_you_type, final_ = options.final_check;
  ExpansionMatch none;
  if (buffer.empty()) return none;
  std::string_view typed = buffer.substr(0, utf8_trim_end_white(buffer));
  Ctx c{typed, utf8_char_count(buffer.substr(typed.size()))};

  if (lists.text_commands_enabled && lists.text_commands)
    if (auto m = match_text_commands(c, *lists.text_commands)) return *m;
  if (lists.genius)
    if (auto m = match_genius(c, *lists.genius, policy)) return *m;

  // Passwords: the last white-space separated word must equal the abbreviation.
  std::string_view word = expansion_password_word(typed);
  if (!trim_white(word).empty()) {
    if (lists.unprotected) {
      for (size_t i = 0; i < lists.unprotected->size(); ++i) {
        const auto& e = (*lists.unprotected)[i];
        if (e.encrypted || e.abbreviation != word) continue;
        // The first entry found decides, disabled or not.
        if (!e.disabled && trigger_at_boundary(typed, word.size())) return c.fire(MatchKind::UnprotectedPassword, i, word);
        break;
      }
    }
    if (lists.vault) {
      for (size_t i = 0; i < lists.vault->size(); ++i) {
        const auto& e = (*lists.vault)[i];
        if (e.abbreviation != word) continue;
        if (trigger_at_boundary(typed, word.size())) return c.fire(MatchKind::VaultPassword, i, word);
        break;
      }
    }
  }

  if (lists.templates_enabled && lists.templates) {
    const auto& ts = *lists.templates;
    for (size_t i = 0; i < ts.size(); ++i) {
      const auto& t = ts[i];
      const std::string& trig = t.abbreviation;
      if (trim_white(trig).empty() || !ends_with(typed, trig)) continue;
      bool boundary = trigger_at_boundary(typed, trig.size());
      if (as_you_type && boundary && !final_) {
        for (const auto& o : ts)
          if (o.id != t.id && starts_with_longer(o.abbreviation, trig)) {
            ExpansionMatch d;
            d.outcome = ExpansionMatch::Defer;
            return d;
          }
      }
      if (!boundary) continue;
      bool longer = false;
      for (const auto& o : ts)
        if (o.id != t.id && o.abbreviation.size() > trig.size() && ends_with(typed, o.abbreviation)) longer = true;
      if (longer) continue;
      return c.fire(MatchKind::Template, i, trig);
    }
  }

  if (!lists.snippets) return none;
  const auto& ss = *lists.snippets;
  // The snippets that may have a trigger ending typed, in list order.
  std::vector<uint32_t> order;
  bool indexed = lists.snippet_index != nullptr && !typed.empty();
  if (indexed) {
    const auto& b = lists.snippet_index->buckets;
    auto two = typed.size() >= 2 ? b.find(bucket_key(typed.substr(typed.size() - 2))) : b.end();
    auto one = b.find(bucket_key(typed.substr(typed.size() - 1)));
    const std::vector<uint32_t> empty;
    const auto& x = two == b.end() ? empty : two->second;
    const auto& y = one == b.end() ? empty : one->second;
    order.reserve(x.size() + y.size());
    std::merge(x.begin(), x.end(), y.begin(), y.end(), std::back_inserter(order));
    order.erase(std::unique(order.begin(), order.end()), order.end());
  }
  size_t count = indexed ? order.size() : ss.size();
  auto at = [&](size_t k) -> size_t { return indexed ? order[k] : k; };
  std::unordered_set<std::string_view> removed;
  for (;;) {
    const SnippetItem* s = nullptr;
    size_t index = 0;
    std::string_view best;
    for (size_t k = 0; k < count && !s; ++k) {
      const auto& cand = ss[at(k)];
      if (cand.disabled || (!removed.empty() && removed.count(cand.id))) continue;
      for_each_trigger(cand, [&](std::string_view t) {
        if (ends_with(typed, t) && t.size() > best.size()) best = t;
      });
      if (!best.empty()) s = &cand, index = at(k);
    }
    if (!s) return none;
    bool boundary = trigger_at_boundary(typed, best.size());
    bool allowed = window_policy_allows(policy, s->id, s->tags, s->folder_id);
    // Over every snippet (starts-with tests), or over the candidates only
    // (ends-with tests: a trigger that ends typed is among them).
    auto others_in = [&](bool all, auto&& pred) {
      size_t n = all ? ss.size() : count;
      for (size_t k = 0; k < n; ++k) {
        const auto& o = ss[all ? k : at(k)];
        if (o.disabled || o.id == s->id || (!removed.empty() && removed.count(o.id))) continue;
        bool hit = false;
        for_each_trigger(o, [&](std::string_view t) { hit = hit || pred(t); });
        if (hit) return true;
      }
      return false;
    };
    if (boundary && as_you_type && allowed && !final_ &&
        others_in(true, [&](std::string_view t) { return starts_with_longer(t, best); })) {
      ExpansionMatch d;
      d.outcome = ExpansionMatch::Defer;
      return d;
    }
    if (!(boundary && allowed)) {
      removed.insert(s->id);
      continue;
    }
    if (others_in(false, [&](std::string_view t) { return t.size() > best.size() && ends_with(typed, t); })) {
      removed.insert(s->id);
      continue;
    }
    return c.fire(MatchKind::Snippet, index, best);
  }
}

}  // namespace quillon::expansion

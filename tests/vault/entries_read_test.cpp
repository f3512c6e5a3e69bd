// The sealed list's reader and the masked list's writer take quicker ways
// for the form this program writes and for large lists (no tree, parts on
// several threads). Whatever the text, they must answer what the plain ways
// answer: the list read as one tree, every entry written one after another.
#include <gmock/gmock.h>

#include <map>
#include <random>

#include "core/json_read.h"
#include "core/json_writer.h"
#include "core/strict_json.h"
#include "vault/storage/vault_entry.h"

namespace quillon::vault::testing {
namespace {

using autologin::AutoLoginStep;

// The list read as one tree: the entries, or the error text.
struct Read {
  std::vector<VaultEntry> entries;
  std::string error;
  bool operator==(const Read&) const = default;
};

Read read_as_tree(std::string_view text) {
  auto v = core::parse_json(text, core::JsonForm::Text);
  if (!v) return {{}, core::json_error_text(v.error(), text)};
  Read r;
  auto s = core::json_each_item(*v, core::JsonForm::Text, [&](const core::JsonValue& item) -> core::JsonStatus {
    auto e = vault_entry_from_json(item, core::JsonForm::Text);
    if (!e) return std::move(e).take_error();
    r.entries.push_back(std::move(*e));
    return {};
  });
  if (!s) return {{}, core::json_error_text(s.error(), text)};
  return r;
}

Read read_fast(std::string_view text) {
  auto r = vault_entries_from_json(text);
  if (!r) return {{}, r.error()};
  return {std::move(*r), ""};
}

class Gen {
 public:
  explicit Gen(uint32_t seed) : rng_(seed) {}
  size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  bool one_in(size_t n) { return below(n) == 0; }
  template <class T>
  const T& pick(const std::vector<T>& v) {
    return v[below(v.size())];
  }

  // Mostly plain text; at times bytes the writer escapes and characters
  // beyond ASCII. A plain one holds no byte that is escaped.
  std::string text() { return plain_ ? plain_text() : any_text(); }
  std::string plain_text() {
    static const std::vector<std::string> pieces = {"}", "]", "{", "[", ",", ":", "/", "\xc3\xa9", "\xf0\x9f\x94\x91"};
    std::string s;
    const size_t n = below(12);
    for (size_t i = 0; i < n; ++i) s += one_in(4) ? pick(pieces) : std::string(1, static_cast<char>('a' + below(26)));
    return s;
  }
  std::string any_text() {
    static const std::vector<std::string> pieces = {
        "a", "Z", "7", " ", "-", "@", ".", "/", "}", "]", "{", "[", ",", ":", "\"", "\\",
        "\n", "\t", std::string(1, '\x01'), "\x7f", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x94\x91"};
    std::string s;
    const size_t n = below(12);
    for (size_t i = 0; i < n; ++i) s += one_in(4) ? pick(pieces) : std::string(1, static_cast<char>('a' + below(26)));
    return s;
  }

  AutoLoginStep step() {
    if (plain_) {
      static const std::vector<AutoLoginStep> steps = {autologin::TypeUsername{}, autologin::TypePassword{},
                                                       autologin::ResetFocus{}, autologin::PressKey{"Tab"}};
      return one_in(4) ? AutoLoginStep{autologin::PressKey{text()}} : pick(steps);
    }
    switch (below(9)) {
      case 0: return autologin::TypeText{text(), one_in(2), one_in(2) ? text() : ""};
      case 1: return autologin::TypePassword{};
      case 2: return autologin::PressKey{text()};
      case 3: return autologin::Wait{below(100000)};
      case 4: return autologin::RepeatKey{"Tab", static_cast<uint32_t>(below(5))};
      case 5: return autologin::ResetFocus{};
      case 6: return autologin::Unknown{*core::parse_json(R"({"type":"later","at":[1,{"b":null}]})", core::JsonForm::Text)};
      case 7: return autologin::PressKey{"Tab"};
      default: return autologin::TypeUsername{};
    }
  }

  // Mostly an entry as a person makes one (texts without escapes, the
  // common steps), else one of any texts and steps.
  VaultEntry entry() {
    plain_ = !one_in(4);
    VaultEntry e;
    e.id = text();
    e.name = text();
    e.abbreviation = text();
    if (!one_in(3)) e.username = text();
    e.password = text();
    if (!one_in(3)) e.website = text();
    for (size_t n = below(4); n > 0; --n) e.tags.push_back(text());
    e.createdAt = text();
    e.updatedAt = text();
    static const std::vector<uint32_t> counts = {0, 1, 9, 10, 4294967295u, 123456789};
    e.useCount = one_in(2) ? pick(counts) : static_cast<uint32_t>(below(1000000));
    e.autoInsertUsername = one_in(2);
    e.autoSubmit = one_in(2);
    e.advancedAutologinEnabled = one_in(2);
    for (size_t n = one_in(3) ? 0 : below(5); n > 0; --n) e.advancedAutologinSteps.push_back(step());
    return e;
  }
  VaultEntry plain_entry() {
    VaultEntry e;
    do e = entry();
    while (!plain_);
    return e;
  }

 private:
  std::mt19937 rng_;
  bool plain_ = false;
};

// An entry as its members' texts, so that a test can change one.
using Members = std::vector<std::pair<std::string, std::string>>;

Members members_of(const VaultEntry& e) {
  auto value = [](auto&& write) {
    std::string out;
    core::JsonWriter w(out, false);
    write(w);
    return out;
  };
  auto str = [&](const std::string& s) { return value([&](core::JsonWriter& w) { w.string(s); }); };
  auto opt = [&](const std::optional<std::string>& s) { return s ? str(*s) : std::string("null"); };
  auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
  std::string tags = "[";
  for (size_t i = 0; i < e.tags.size(); ++i) tags += (i ? "," : "") + str(e.tags[i]);
  tags += "]";
  return {{"id", str(e.id)},
          {"name", str(e.name)},
          {"abbreviation", str(e.abbreviation)},
          {"username", opt(e.username)},
          {"password", str(e.password)},
          {"website", opt(e.website)},
          {"tags", tags},
          {"createdAt", str(e.createdAt)},
          {"updatedAt", str(e.updatedAt)},
          {"useCount", std::to_string(e.useCount)},
          {"autoInsertUsername", flag(e.autoInsertUsername)},
          {"autoSubmit", flag(e.autoSubmit)},
          {"advancedAutologinEnabled", flag(e.advancedAutologinEnabled)},
          {"advancedAutologinSteps", value([&](core::JsonWriter& w) {
             autologin::auto_login_steps_serialize(w, e.advancedAutologinSteps);
           })}};
}

std::string object_text(const Members& m) {
  std::string s = "{";
  for (size_t i = 0; i < m.size(); ++i) s += (i ? ",\"" : "\"") + m[i].first + "\":" + m[i].second;
  return s + "}";
}

std::string nested(int depth) { return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']'); }

// Other texts for one member: other forms of the same value, wrong types,
// numbers out of range, escapes and bytes that do or do not read.
const std::map<std::string, std::vector<std::string>>& other_values() {
  static const std::map<std::string, std::vector<std::string>> m = [] {
    const std::vector<std::string> texts = {
        "\"\"", "\"plain\"", "\"a\\\"b\"", "\"\\u00e9\\/\"", "\"\\ud83d\\udd11\"", "\"\\ud800\"", "\"\\x\"",
        "\"\x01\"", "\"\xff\"", "\"\xc3\"", "\"\xed\xa0\x80\"", "\"\xc3\xa9\"", "null", "1", "[]", "\"open"};
    std::vector<std::string> optional_texts = texts;
    optional_texts.push_back("nul");
    const std::vector<std::string> flags = {"true", "false", "null", "1", "\"true\"", "tru", "True"};
    std::map<std::string, std::vector<std::string>> t;
    for (const char* k : {"id", "name", "abbreviation", "password", "createdAt", "updatedAt"}) t[k] = texts;
    t["username"] = t["website"] = optional_texts;
    for (const char* k : {"autoInsertUsername", "autoSubmit", "advancedAutologinEnabled"}) t[k] = flags;
    t["tags"] = {"[]", "[\"a\"]", "[\"a\",\"b\"]", "[\"a\",]", "[1]", "[\"\\n\"]", "null", "[ \"a\" ]", "[\"a\"", "{}"};
    t["useCount"] = {"0",   "7",   "01",  "00", "-1",         "-0",         "1.0",         "1e2",
                     "1E2", "\"7\"", "null", "4294967295", "4294967296", "99999999999", "18446744073709551616"};
    t["advancedAutologinSteps"] = {
        "[]",
        "[{\"type\":\"type_username\"}]",
        "[{\"type\":\"reset_focus\"},{\"type\":\"type_password\"}]",
        "[{\"type\":\"press_key\",\"key\":\"Tab\"}]",
        "[{\"type\":\"press_key\",\"key\":\"\\t\"}]",
        "[{\"type\":\"press_key\"}]",
        "[{\"type\":\"press_key\",\"key\":5}]",
        "[{\"type\":\"press_key\",\"key\":\"Tab\",\"x\":1}]",
        "[{\"key\":\"Tab\",\"type\":\"press_key\"}]",
        "[{\"type\":\"type_username\",\"x\":null}]",
        "[{\"type\":\"type_username\",\"type\":\"reset_focus\"}]",
        "[{\"type\": \"type_username\"}]",
        "[{\"type\":\"type_username\"},]",
        "[{\"type\":\"wait\",\"ms\":5}]",
        "[{\"type\":\"type_text\",\"text\":\"x\"}]",
        "[{\"type\":\"future\",\"a\":[1]}]",
        "[{\"type\":\"type_usernam\"}]",
        "[1,\"x\",null]",
        "{}",
        "null",
        "[" + nested(70) + "]",
    };
    return t;
  }();
  return m;
}

// One change to one entry's members, or none.
std::string changed_entry(Gen& g, Members m) {
  switch (g.below(10)) {
    case 0:
    case 1:
    case 2: break;  // as written
    case 3: {        // another value of one member
      auto& member = m[g.below(m.size())];
      member.second = g.pick(other_values().at(member.first));
      break;
    }
    case 4: m.erase(m.begin() + static_cast<std::ptrdiff_t>(g.below(m.size()))); break;
    case 5: m.insert(m.begin() + static_cast<std::ptrdiff_t>(g.below(m.size() + 1)), m[g.below(m.size())]); break;
    case 6: {
      static const std::vector<std::string> extra = {
          "1", "{\"a\":[1,2,{\"b\":null}]}", "\"}],[{\"", nested(70), nested(130), "true"};
      static const std::vector<std::string> keys = {"x", "auto_submit", "auto_insert_username", "i\\u0064", "id\\n"};
      const std::string& key = g.pick(keys);
      const std::string value = key.rfind("auto_", 0) == 0 ? std::string(g.one_in(2) ? "true" : "1") : g.pick(extra);
      m.insert(m.begin() + static_cast<std::ptrdiff_t>(g.below(m.size() + 1)), {key, value});
      break;
    }
    case 7: std::swap(m[g.below(m.size())], m[g.below(m.size())]); break;
    case 8: m[g.below(m.size())].first = g.one_in(2) ? "\\u0069d" : "Id"; break;
    default: {  // whitespace somewhere between the tokens
      std::string text = object_text(m);
      static const std::vector<std::string> spaces = {" ", "\n", "\t", "\r\n ", "\f"};
      for (size_t at = 0, tries = 0; tries < 200; ++tries) {
        at = g.below(text.size() + 1);
        if (at == 0 || at == text.size() || text[at - 1] == '{' || text[at - 1] == ':' || text[at - 1] == ',' ||
            text[at] == '}' || text[at] == ':' || text[at] == ',') {
          text.insert(at, g.pick(spaces));
          break;
        }
      }
      return text;
    }
  }
  return object_text(m);
}

std::string list_text(const std::vector<std::string>& objects, Gen& g) {
  std::string s = g.one_in(8) ? " [" : "[";
  for (size_t i = 0; i < objects.size(); ++i) s += (i ? (g.one_in(10) ? " ,\n" : ",") : "") + objects[i];
  s += g.one_in(8) ? "]\n" : "]";
  switch (g.below(40)) {
    case 0: s.pop_back(); break;
    case 1: s.insert(s.size() - 1, ","); break;
    case 2: s += "x"; break;
    case 3: s = s.substr(0, g.below(s.size())); break;
    default: break;
  }
  return s;
}

TEST(VaultEntriesRead, TheWrittenFormReadsBackAsWritten) {
  Gen g(7);
  for (int i = 0; i < 300; ++i) {
    const VaultEntry e = g.entry();
    // The members' texts above are the writer's own: an unchanged entry is
    // what the stored list holds.
    ASSERT_EQ("[" + object_text(members_of(e)) + "]", vault_entries_to_json({e}).value());
    auto back = vault_entries_from_json(vault_entries_to_json({e, e}).value());
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, (std::vector<VaultEntry>{e, e}));
  }
}

// Every other value of every member, every member left out or written
// twice, an extra member at every place: the entry reads as the tree reads
// it, alone and between plain entries.
TEST(VaultEntriesRead, EachChangeOfAnEntryReadsAsTheTreeReadsIt) {
  Gen g(5);
  VaultEntry e = g.plain_entry();
  e.username = "user";
  e.tags = {"a", "b"};
  e.advancedAutologinSteps = {autologin::TypeUsername{}, autologin::PressKey{"Tab"}, autologin::TypePassword{}};
  const Members plain = members_of(e);
  const std::string neighbour = object_text(members_of(g.plain_entry()));
  std::vector<std::string> objects;
  for (size_t i = 0; i < plain.size(); ++i) {
    for (const auto& v : other_values().at(plain[i].first)) {
      Members m = plain;
      m[i].second = v;
      objects.push_back(object_text(m));
    }
    Members without = plain, twice = plain, extra = plain;
    without.erase(without.begin() + static_cast<std::ptrdiff_t>(i));
    twice.insert(twice.begin() + static_cast<std::ptrdiff_t>(i), plain[i]);
    extra.insert(extra.begin() + static_cast<std::ptrdiff_t>(i), {"x", "1"});
    for (const auto* m : {&without, &twice, &extra}) objects.push_back(object_text(*m));
  }
  for (const auto& o : objects)
    for (const std::string& text : {"[" + o + "]", "[" + neighbour + "," + o + "," + neighbour + "]"})
      EXPECT_EQ(read_fast(text), read_as_tree(text)) << text;
}

// Short lists (read on one thread) with one entry changed in many ways: the
// same entries, or the same error at the same place.
TEST(VaultEntriesRead, AnyShortListReadsAsTheTreeReadsIt) {
  Gen g(11);
  for (int i = 0; i < 4000; ++i) {
    std::vector<std::string> objects;
    for (size_t n = g.below(4); n > 0; --n) objects.push_back(changed_entry(g, members_of(g.entry())));
    const std::string text = list_text(objects, g);
    ASSERT_EQ(read_fast(text), read_as_tree(text)) << text;
  }
}

// Lists long enough to be read in parts, with changed entries at random
// places and at the edges of the parts.
TEST(VaultEntriesRead, AnyLongListReadsAsTheTreeReadsIt) {
  Gen g(13);
  std::vector<Members> plain;
  // Entries of about the stored size, so that the longer lists are read in
  // two to four parts.
  for (int i = 0; i < 9000; ++i) {
    VaultEntry e = g.entry();
    e.name += std::string(300, 'n');
    plain.push_back(members_of(e));
  }
  for (int round = 0; round < 24; ++round) {
    const size_t n = round % 3 == 0 ? 4095 + g.below(3) : 8190 + g.below(800);
    std::vector<std::string> objects;
    for (size_t k = 0; k < n; ++k) objects.push_back(object_text(plain[k]));
    // Entries holding what looks like the start of an entry: `},{"id":"`
    // in a member the reader ignores or in a step of a newer version.
    if (round % 4 == 1)
      for (size_t k = 0; k < n; ++k) {
        Members m = plain[k];
        if (k % 2) m.insert(m.begin() + 1, {"x", R"([{},{"id":"decoy","name":"n"},{"id":"decoy"}])"});
        else m.back().second = R"([{"type":"later","at":[{},{"id":"decoy"}]}])";
        objects[k] = object_text(m);
      }
    for (size_t changes = g.below(3); changes > 0; --changes) {
      const size_t parts = std::min<size_t>(4, n / 2048);
      const size_t at = g.one_in(2) ? g.below(n) : std::min(n - 1, n * (1 + g.below(parts)) / parts - g.below(2));
      objects[at] = changed_entry(g, plain[at]);
    }
    const std::string text = list_text(objects, g);
    const Read fast = read_fast(text), tree = read_as_tree(text);
    ASSERT_EQ(fast.error, tree.error) << "round " << round;
    ASSERT_EQ(fast.entries.size(), tree.entries.size()) << "round " << round;
    for (size_t k = 0; k < fast.entries.size(); ++k) ASSERT_EQ(fast.entries[k], tree.entries[k]) << "entry " << k;
  }
}

// The masked list of any length is the entries' displays one after another.
TEST(VaultEntriesRead, TheMaskedListIsEveryEntrysDisplayInOrder) {
  Gen g(17);
  std::vector<VaultEntry> entries;
  for (size_t n : {size_t{0}, size_t{1}, size_t{2}, size_t{4095}, size_t{4096}, size_t{6143}, size_t{9001}}) {
    while (entries.size() < n) entries.push_back(g.entry());
    entries.resize(n);
    std::string expected = "[";
    for (size_t k = 0; k < n; ++k) expected += (k ? "," : "") + vault_entry_display_json(entries[k]);
    expected += "]";
    EXPECT_EQ(vault_entries_display_json(entries), expected) << n << " entries";
  }
}

}  // namespace
}  // namespace quillon::vault::testing

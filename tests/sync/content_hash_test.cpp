// Content hashes and the canonical JSON form they are taken over.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "core/strict_json.h"
#include "sync/content_hash.h"
#include "sync/json_value_text.h"

namespace quillon::sync {
namespace {

using K = SyncFileType;

TEST(ContentHash, CanonicalBytesOfTheCounterKinds) {
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  } cases[] = {
      {"keys in byte order, no white space", R"({ "b": 1, "a": [ true, null ], "B": "x" })",
       R"({"B":"x","a":[true,null],"b":1})"},
      {"useCount stripped at any depth", R"({"snippets":[{"id":"1","useCount":7,"x":{"useCount":2}}],"useCount":1})",
       R"({"snippets":[{"id":"1","x":{}}]})"},
      {"a repeated key keeps its last value", R"({"a":1,"a":2})", R"({"a":2})"},
      {"escapes: quote, backslash, named controls, other controls in lower-case hex",
       "{\"s\":\"q\\\"b\\\\\\b\\f\\n\\r\\t\\u001F\\u0001/\"}", "{\"s\":\"q\\\"b\\\\\\b\\f\\n\\r\\t\\u001f\\u0001/\"}"},
      {"non-ASCII written as UTF-8", R"({"s":"\u00e9\ud83d\ude00"})", "{\"s\":\"\xC3\xA9\xF0\x9F\x98\x80\"}"},
      {"shortest doubles with .0 for whole values", R"([1.50, 1e2, -0.25, 3])", "[1.5,100.0,-0.25,3]"},
      {"64-bit integers stay integers", R"([18446744073709551615, -9223372036854775808])",
       "[18446744073709551615,-9223372036854775808]"},
      {"not JSON: the raw bytes", "{not json", "{not json"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_hash_canonical_bytes(K::Snippets, c.in), c.out) << c.what;
  // Nesting beyond 128 levels is hashed raw; 128 levels still parse.
  std::string deep_ok = std::string(128, '[') + std::string(128, ']');
  std::string too_deep = std::string(129, '[') + std::string(129, ']');
  EXPECT_EQ(content_hash_canonical_bytes(K::Templates, " " + deep_ok), deep_ok);
  EXPECT_EQ(content_hash_canonical_bytes(K::Templates, " " + too_deep), " " + too_deep);
  // Other kinds are always raw.
  EXPECT_EQ(content_hash_canonical_bytes(K::Chords, R"({ "b":1,"a":2 })"), R"({ "b":1,"a":2 })");
}

// The canonical bytes are those of the parsed tree written back canonically
// (or the raw bytes where the text does not parse or nests too deep) for
// every text, including those near the edges of what is written straight
// from the text without a tree.
std::string canonical_through_tree(std::string_view bytes) {
  auto doc = core::parse_json(bytes, core::JsonForm::Text);
  if (!doc || doc->max_depth > 128) return std::string(bytes);
  return json_value_text(*doc, {.canonical = true, .strip_use_count = true});
}

TEST(ContentHash, CanonicalBytesEqualTheTreeWrittenBack) {
  const std::string deep_objects = [] {
    std::string o;
    for (int i = 0; i < 128; ++i) o += "{\"b\":0,\"a\":";
    o += "1";
    for (int i = 0; i < 128; ++i) o += "}";
    return o;
  }();
  // A large object with few members, out of order, repeated and counted.
  std::string large = "{\"z\":[";
  for (int i = 0; i < 9000; ++i) large += fmt::format("{}{{\"n\":{},\"m\":\"t\"}}", i ? "," : "", i);
  large += "],\"b\":{\"y\":1,\"x\":2},\"a\":1,\"useCount\":3,\"z\":[],\"a\":\"last\",\"c\":[0]}";
  const std::vector<std::string> texts = {
      large, " " + large.substr(0, large.size() - 1) + ",\"d\":{\"useCount\":1,\"b\":1,\"a\":1,\"b\":2}}",
      // escapes: those written back alike, \/ and \u ones, in values and keys
      R"({"s":"a\"b\\c\bd\fe\nf\rg\th\/i"})", R"({"s":"\u0041\u00e9\ud83d\ude00\u001f\u0000"})",
      R"({"s":"\ud83d"})", R"({"s":"\ude00"})", R"({"s":"\x"})", R"({"s":"\u12G4"})", "{\"s\":\"abc\\",
      R"({"a\n":1,"a":2})", R"({"\u0061":1,"a":2,"b":3})", R"({"useCoun\u0074":1,"a":2})", R"({"\/":1,"/":2})",
      // repeated keys, counters, ordering by unsigned bytes, many members
      R"({"b":1,"a":2,"b":3,"a":4})", R"({"useCount":1,"useCount":2,"a":[{"useCount":3,"z":{"useCount":4}}]})",
      R"({"useCount":5})", "{\"\xC3\xA9\":1,\"z\":2,\"A\":3,\"\":4}", R"({"a":1,"b":2,"c":3})",
      R"({"m35":0,"m34":1,"m33":2,"m32":3,"m31":4,"m30":5,"m29":6,"m28":7,"m27":8,"m26":9,"m25":10,"m24":11,)"
      R"("m23":12,"m22":13,"m21":14,"m20":15,"m19":16,"m18":17,"m17":18,"m16":19,"m15":20,"m14":21,"m13":22,)"
      R"("m12":23,"m11":24,"m10":25,"m09":26,"m08":27,"m07":28,"m06":29,"m05":30,"m04":31,"m03":32,"m02":33,)"
      R"("m01":34,"m35":35,"m00":36})",
      // numbers
      "[0,-1,7,123456789012345678,-123456789012345678]", "[1234567890123456789,-1234567890123456789]",
      "[18446744073709551615,18446744073709551616,-9223372036854775809]", "[-0]", "[-0.0]", "[1.0,1e2,1E+2,2e-3]",
      "[0.0,-0.0,0.1,1.5e300,-2.5E-3,1e-400,1e400,123456789012345678901234567890,9007199254740993.0]",
      "[-9223372036854775808,-9223372036854775809,-18446744073709551616,00.5]",
      "[007]", "[-]", "[1.]", "[1e]", "[1e+]", "[+1]", "[.5]", "[1x]", "[1.5.2]",
      // literals, white space, structure
      "[null,true,false]", "[nul]", "[truex]", "[fals]", " \t\r\n{ \"a\" : [ 1 , 2 ] }\n ", "\f{}", "{}\f",
      "[1,]", "{\"a\":1,}", "{\"a\" 1}", "{\"a\":1 \"b\":2}", "{,}", "[,1]", "{1:2}", "[1] [2]", "", " ", "{}",
      "[]", "[[],{}]", "\"text\"", "42", "-7", "null", "\xEF\xBB\xBF{}",
      // bytes in strings: raw controls, DEL, UTF-8 good and bad, bad UTF-8
      // beside an escape (each spaced, so the raw bytes are not canonical)
      " [\"a\x01\"]", " [\"\x7f\"]", " [\"\xF0\x9F\x98\x80\"]", " [\"\xC3\"]", " [\"\xC0\x80\"]",
      " [\"\xED\xA0\x80\"]", " [\"\xC3\\n\xA9\"]", " [\"\xC3\xA9\\n\"]", " {\"\xC3\":1}", " [\"unterminated",
      // nesting at and past the limit
      std::string(128, '[') + std::string(128, ']'), std::string(129, '[') + std::string(129, ']'),
      deep_objects, "[" + deep_objects + "]", std::string(600, '['),
  };
  for (const auto& t : texts)
    EXPECT_EQ(content_hash_canonical_bytes(K::Snippets, t), canonical_through_tree(t)) << t;

  // Documents put together at random from the same kinds of pieces.
  const std::vector<std::string> keys = {"\"a\"", "\"b\"", "\"useCount\"", "\"\xC3\xA9\"", "\"a\\n\"", "\"\\u0062\"",
                                         "\"id\"", "\"\""};
  const std::vector<std::string> scalars = {"0",     "-3",         "12",          "1.5",        "1e3",   "-0",
                                            "true",  "null",       "\"x\"",       "\"q\\\"\\/\"", "\"\\u00e9\"",
                                            "\"\\t\"", "\"\xE2\x82\xAC\"", "99999999999999999999", "\"\\ud800\""};
  std::mt19937 rng(85);
  auto pick = [&](const std::vector<std::string>& from) { return from[rng() % from.size()]; };
  auto space = [&] { return std::string(rng() % 4 == 0 ? " \n" : ""); };
  std::function<std::string(int)> gen = [&](int depth) -> std::string {
    const unsigned r = rng() % 10;
    if (depth > 4 || r < 4) return pick(scalars);
    const int n = static_cast<int>(rng() % 5);
    std::string out(1, r < 7 ? '{' : '[');
    for (int i = 0; i < n; ++i) {
      if (i) out += "," + space();
      if (out[0] == '{') out += pick(keys) + space() + ":";
      out += gen(depth + 1);
    }
    return out + (out[0] == '{' ? '}' : ']');
  };
  for (int i = 0; i < 3000; ++i) {
    const std::string t = space() + gen(0) + space();
    ASSERT_EQ(content_hash_canonical_bytes(K::Snippets, t), canonical_through_tree(t)) << t;
  }
}

// A long list (a large document's) is written in parts cut at lines that
// may start an item; the bytes are those of one pass in every case: cuts
// that land inside an item (a nested list set at the items' indentation),
// items of any kind, escapes and numbers only the tree takes, text that does
// not read (cut off, a raw line break in a string, a trailing comma), a list
// that ends early with more text after it, a text that ends inside the
// list, and lists without line breaks.
TEST(ContentHash, LongListsWrittenInPartsGiveTheBytesOfOnePass) {
  std::mt19937 rng(87);
  auto pick = [&](std::initializer_list<const char*> from) { return std::string(from.begin()[rng() % from.size()]); };
  const std::string indent = "\n    ";
  auto item = [&](int i) -> std::string {
    switch (rng() % 12) {
      case 0:  // a nested list whose objects start lines as the items do
        return "{\"id\": \"n" + std::to_string(i) + "\", \"list\": [" + indent + "{\"b\": 1, \"a\": 2}," + indent +
               "{\"useCount\": 3}" + indent + "]}";
      case 1: return "\"a string item " + std::to_string(i) + "\"";
      case 2: return std::to_string(i) + pick({"", ".5", "e2", "0000000000000000000"});
      case 3: return "[" + indent + "{\"x\": " + std::to_string(i) + "}" + indent + "]";
      default:
        return "{\n      \"id\": \"snippet-" + std::to_string(i) + "\",\n      \"content\": \"" +
               pick({"plain", "q\\\"\\/\\n", "\xC3\xA9\xE2\x82\xAC", "tab\\t"}) + " " + std::string(rng() % 120, 'x') +
               "\",\n      \"useCount\": " + std::to_string(rng() % 9) + ",\n      \"b\": " +
               pick({"true", "null", "-0", "1.25", "[]", "{}", "{\"z\": 1, \"z\": 2}"}) + "\n    }";
    }
  };
  auto list = [&](int n, bool nested_cuts) {
    std::string out = "[";
    for (int i = 0; i < n; ++i) {
      std::string it = item(i);
      if (!nested_cuts && it.find("\"list\"") != std::string::npos) it = "{}";
      out += (i ? "," : "") + indent + it;
    }
    return out + "\n  ]";
  };
  std::vector<std::string> texts;
  for (int round = 0; round < 24; ++round) {
    const int n = 6000 + static_cast<int>(rng() % 6000);
    const std::string doc = "{\n  \"snippets\": " + list(n, round % 2 == 0) + ",\n  \"settings\": {\"b\": 1, \"a\": [1]}\n}";
    texts.push_back(doc);
    const size_t at = doc.size() / 4 + rng() % (doc.size() / 2);
    switch (round % 8) {
      case 0: texts.push_back(doc.substr(0, at)); break;
      case 1: texts.push_back(doc.substr(0, at) + "\n" + doc.substr(at)); break;  // may land in a string
      case 2: texts.push_back(doc.substr(0, doc.rfind("\n  ]")) + ",\n  ]}"); break;
      case 3: texts.push_back("{\"first\": " + list(n / 8, false) + ", \"second\": " + list(n, true) + "}"); break;
      case 4: texts.push_back(list(n, true)); break;
      case 5: {
        std::string escaped = doc;
        escaped.insert(escaped.find("\"content\": \"", at) + 12, "\\u0041");
        texts.push_back(escaped);
        break;
      }
      case 6: {
        std::string compact = doc;
        std::erase(compact, '\n');
        texts.push_back(compact);
        break;
      }
      case 7: texts.push_back(doc.substr(0, at) + "]" + doc.substr(at)); break;
    }
    if (round % 3 == 0) {
      // The last item holds a long list set as the items are, and the text
      // ends with that item: a pass that took a cut inside it would close
      // the document where the text does not.
      std::string last = "{\"list\": [";
      for (int i = 0; i < 2 * n; ++i) last += indent + "{\"k\": " + std::to_string(i) + "},";
      last += indent + "{}]}";
      const std::string items = list(n / 4, false);
      texts.push_back("{\"snippets\": " + items.substr(0, items.size() - 4) + "," + indent + last);
    }
  }
  for (const auto& t : texts) {
    ASSERT_GT(t.size(), 256u * 1024);
    ASSERT_TRUE(content_hash_canonical_bytes(K::Snippets, t) == canonical_through_tree(t))
        << t.size() << " bytes: " << t.substr(0, 200);
  }
}

TEST(ContentHash, V3IgnoresCountersOrderAndSpacingOnlyForTheCounterKinds) {
  const std::string a = R"({"snippets":[{"id":"1","useCount":1,"updatedAt":"t"}]})";
  const std::string b = "{\n  \"snippets\": [{\"updatedAt\": \"t\", \"useCount\": 9, \"id\": \"1\"}]\n}";
  EXPECT_EQ(content_hash_v3(K::Snippets, a), content_hash_v3(K::Snippets, b));
  EXPECT_EQ(content_hash_v3(K::UnprotectedPasswords, a), content_hash_v3(K::UnprotectedPasswords, b));
  EXPECT_NE(content_hash_v3(K::Chords, a), content_hash_v3(K::Chords, b));
  EXPECT_NE(content_hash_v3(K::Snippets, a), content_hash_v3(K::Snippets, R"({"snippets":[{"id":"2"}]})"));
  // "v3:" and 32 lower-case hex digits: the first half of SHA-256("abc").
  EXPECT_EQ(content_hash_v3(K::Chords, "abc"), "v3:ba7816bf8f01cfea414140de5dae2223");
}

TEST(ContentHash, SipHashMatchesThePublishedVectors) {
  // Key 00 01 .. 0f, message 00 01 .. (n-1), SipHash-2-4.
  const uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
  auto msg = [](size_t n) {
    std::string m;
    for (size_t i = 0; i < n; ++i) m.push_back(static_cast<char>(i));
    return m;
  };
  EXPECT_EQ(siphash(2, 4, k0, k1, msg(0)), 0x726fdb47dd0e0e31ULL);
  EXPECT_EQ(siphash(2, 4, k0, k1, msg(1)), 0x74f839c593dc67fdULL);
  EXPECT_EQ(siphash(2, 4, k0, k1, msg(8)), 0x93f5f5799a932462ULL);
  EXPECT_EQ(siphash(2, 4, k0, k1, msg(15)), 0xa129ca6149be45e5ULL);
  // The round counts are parameters: 1-3 differs from 2-4.
  EXPECT_NE(siphash(1, 3, k0, k1, msg(15)), siphash(2, 4, k0, k1, msg(15)));
}

TEST(ContentHash, LegacyDigestHashesTheLengthBeforeTheBytes) {
  const std::string bytes = "hello";
  std::string framed = std::string("\x05\0\0\0\0\0\0\0", 8) + bytes;
  EXPECT_EQ(content_hash_legacy(bytes), fmt::format("{:016x}", siphash(1, 3, 0, 0, framed)));
  EXPECT_EQ(content_hash_legacy(bytes).size(), 16u);
}

TEST(ContentHash, StoredHashesMatchInTheirOwnScheme) {
  const std::string content = R"({"templates":[{"id":"a","useCount":3}]})";
  const std::string canonical = content_hash_canonical_bytes(K::Templates, content);
  ASSERT_NE(canonical, content);
  const std::string v3 = content_hash_v3(K::Templates, content);
  std::string upper = v3;
  for (auto& ch : upper)
    if (ch >= 'a' && ch <= 'f') ch = static_cast<char>(ch - 'a' + 'A');
  struct Case {
    const char* what;
    std::string stored;
    bool matches;
  } cases[] = {
      {"v3 of the content", v3, true},
      {"v3 in upper case", "v3:" + upper.substr(3), false},
      {"v2 over the canonical bytes", "v2:" + content_hash_legacy(canonical), true},
      {"v2 over the raw bytes", "v2:" + content_hash_legacy(content), false},
      {"unprefixed over the raw bytes", content_hash_legacy(content), true},
      {"unprefixed over the canonical bytes", content_hash_legacy(canonical), false},
      {"another content", content_hash_v3(K::Templates, "{}"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(content_hash_matches(K::Templates, c.stored, content), c.matches) << c.what;
}

// Large documents hashed again (as a pass does with an unchanged file) answer
// exactly as hashing their canonical bytes afresh: documents of equal size
// apart, counters and spacing still ignored, other kinds still raw.
TEST(ContentHash, LargeDocumentsHashedAgainKeepTheirOwnHash) {
  // Documents of tens of kilobytes, and of megabytes with their items on
  // lines of their own (their lists written in parts, their raw digest taken
  // beside them).
  for (const auto& [items, line] : {std::pair{400, ""}, std::pair{30000, "\n  "}}) {
    auto doc = [&, items = items, line = line](char letter, int use_count, std::string_view space) {
      std::string out = "{\"snippets\":[";
      for (int i = 0; i < items; ++i)
        out += fmt::format("{}{}{{\"id\":\"{}\",{}\"useCount\":{},\"content\":\"{} text of item {}\"}}",
                           i ? "," : "", line, i, space, use_count, letter, i);
      return out + "]}";
    };
    const std::string a = doc('A', 1, ""), b = doc('B', 1, ""), a_used = doc('A', 7, " ");
    ASSERT_GT(a.size(), 16u * 1024);
    ASSERT_EQ(a.size(), b.size());
    auto fresh = [](K kind, const std::string& bytes) {
      // Chords are hashed raw: the v3 form of the canonical bytes themselves.
      return content_hash_v3(K::Chords, content_hash_canonical_bytes(kind, bytes));
    };
    for (int round = 0; round < 3; ++round)
      for (const auto* d : {&a, &b, &a_used, &a}) {
        EXPECT_EQ(content_hash_v3(K::Snippets, *d), fresh(K::Snippets, *d)) << round;
        EXPECT_EQ(content_hash_v3(K::Templates, *d), fresh(K::Snippets, *d)) << round;
        EXPECT_EQ(content_hash_v3(K::Notes, *d), content_hash_v3(K::Chords, *d)) << round;
      }
    EXPECT_EQ(content_hash_v3(K::Snippets, a), content_hash_v3(K::Snippets, a_used));
    EXPECT_NE(content_hash_v3(K::Snippets, a), content_hash_v3(K::Snippets, b));
    EXPECT_NE(content_hash_v3(K::Notes, a), content_hash_v3(K::Notes, a_used));
    EXPECT_EQ(content_hash_v3(K::Snippets, a), fresh(K::Snippets, a)) << items;
  }
}

TEST(ContentHash, CanonicalDocumentsSortTopLevelListsOnly) {
  auto same = [](std::string_view a, std::string_view b) {
    return canonical_json_for_hash(a, false) == canonical_json_for_hash(b, false);
  };
  EXPECT_TRUE(same(R"({"a":[3,1,2]})", R"({"a":[1,2,3]})"));
  EXPECT_FALSE(same("[3,1,2]", "[1,2,3]"));
  EXPECT_FALSE(same(R"({"a":{"b":[2,1]}})", R"({"a":{"b":[1,2]}})"));
  EXPECT_TRUE(same(R"({"x":1,"l":[{"id":"b"},{"id":"a"}]})", R"({"l":[{"id":"a"},{"id":"b"}],"x":1})"));
  // Elements sort by their text: 10 before 9.
  EXPECT_EQ(canonical_json_for_hash(R"({"a":[9,10]})", false)->at("a"), nlohmann::json::parse("[10,9]"));
  EXPECT_TRUE(canonical_json_for_hash(R"({"a":[{"useCount":1}]})", true) ==
              canonical_json_for_hash(R"({"a":[{}]})", false));
  EXPECT_FALSE(canonical_json_for_hash("{", false));
}

}  // namespace
}  // namespace quillon::sync

// Content hashes and the canonical JSON form they are taken over.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "sync/content_hash.h"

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
  auto doc = [](char letter, int use_count, std::string_view space) {
    std::string out = "{\"snippets\":[";
    for (int i = 0; i < 400; ++i)
      out += fmt::format("{}{{\"id\":\"{}\",{}\"useCount\":{},\"content\":\"{} text of item {}\"}}", i ? "," : "",
                         i, space, use_count, letter, i);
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

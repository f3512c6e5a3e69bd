#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/json_read.h"
#include "core/json_record.h"
#include "core/json_writer.h"
#include "core/strict_json.h"

using namespace quillon::core;

namespace {

std::string parse_error(std::string_view text, JsonForm form = JsonForm::Text) {
  auto r = parse_json(text, form);
  if (r.ok()) return "<ok>";
  return json_error_text(r.error(), text);
}

JsonValue parsed(std::string_view text, JsonForm form = JsonForm::Text) {
  auto r = parse_json(text, form);
  EXPECT_TRUE(r.ok()) << text << ": " << (r.ok() ? "" : r.error().message);
  return r.ok() ? std::move(r).value() : JsonValue{};
}

}  // namespace

TEST(StrictJson, MalformedTextFailsWithExactTextAndPosition) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1,\n2,]", "trailing comma at line 2 column 3"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"a\":1,2}", "key must be a string at line 1 column 8"},
      {"[,1]", "expected value at line 1 column 2"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"[1] x", "trailing characters at line 1 column 5"},
      {"{} {}", "trailing characters at line 1 column 4"},
      {"\"\\q\"", "invalid escape at line 1 column 3"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
      {"\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "invalid number at line 1 column 1"},
      {"1.", "invalid number at line 1 column 2"},
      {"1e400", "number out of range at line 1 column 5"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
      {"{\"\xc3\x28\":1}", "invalid unicode code point at line 1 column 5"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_error(c.text), c.error) << c.text;
}

// The reader passes plain string bytes sixteen at a time: the byte that ends
// the run (a quote, a backslash, a control character) and a byte that is no
// UTF-8 are found wherever they stand in a long string.
TEST(StrictJson, EverySpecialByteOfALongStringIsFound) {
  constexpr size_t kLength = 40;
  for (size_t at = 0; at < kLength; ++at) {
    SCOPED_TRACE(at);
    auto with = [&](std::string_view what) {
      std::string s(kLength, 'x');
      s.replace(at, 1, what);
      return "\"" + s + "\"  ";
    };
    EXPECT_EQ(parse_error(with("\x01")), "control character (\\u0000-\\u001F) found while parsing a string at line 1 column " +
                                             std::to_string(at + 2));
    EXPECT_EQ(parse_error(with("\xff")), "invalid unicode code point at line 1 column " + std::to_string(kLength + 2));
    EXPECT_EQ(parse_error(with("\"")), "trailing characters at line 1 column " + std::to_string(at + 3));
    EXPECT_EQ(parse_error(with("\\q")), "invalid escape at line 1 column " + std::to_string(at + 3));
    for (std::string_view plain : {"\\\"", "\\n", "\xc3\xa9", "\x7f"}) {
      auto v = parse_json(with(plain), JsonForm::Text);
      ASSERT_TRUE(v.ok()) << v.error().message;
      std::string want(kLength, 'x');
      want.replace(at, 1, plain == "\\\"" ? "\"" : plain == "\\n" ? "\n" : std::string(plain));
      EXPECT_EQ(v->text, want);
    }
  }
}

TEST(StrictJson, NumbersKeepTheirKind) {
  struct Case {
    std::string text;
    JsonValue::Kind kind;
  };
  const Case cases[] = {
      {"5", JsonValue::Kind::Unsigned},
      {"18446744073709551615", JsonValue::Kind::Unsigned},
      {"18446744073709551616", JsonValue::Kind::Float},
      {"-5", JsonValue::Kind::Signed},
      {"-9223372036854775808", JsonValue::Kind::Signed},
      {"-9223372036854775809", JsonValue::Kind::Float},
      {"-0", JsonValue::Kind::Float},
      {"5.0", JsonValue::Kind::Float},
      {"1e2", JsonValue::Kind::Float},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.text).kind, c.kind) << c.text;
  EXPECT_EQ(parsed("18446744073709551615").uint, UINT64_MAX);
  EXPECT_EQ(parsed("-9223372036854775808").sint, INT64_MIN);
  EXPECT_EQ(parsed("\"a\\u00e9\\ud83d\\ude00\\n\"").text, "a\xc3\xa9\xf0\x9f\x98\x80\n");
}

TEST(StrictJson, TextFormKeepsRepeatedKeysValueFormKeepsTheLaterInKeyOrder) {
  JsonValue text = parsed(R"({"b":1,"a":2,"b":3})", JsonForm::Text);
  ASSERT_EQ(text.members.size(), 3u);
  EXPECT_EQ(text.members[0].key, "b");
  EXPECT_EQ(text.members[1].key, "a");
  EXPECT_EQ(text.members[2].key, "b");
  EXPECT_EQ(text.members[0].key_end, 4u);
  EXPECT_EQ(text.find("b")->uint, 3u);

  JsonValue value = parsed(R"({"b":1,"a":2,"b":3,"B":0})", JsonForm::Value);
  ASSERT_EQ(value.members.size(), 3u);
  EXPECT_EQ(value.members[0].key, "B");
  EXPECT_EQ(value.members[1].key, "a");
  EXPECT_EQ(value.members[2].key, "b");
  EXPECT_EQ(value.members[2].value.uint, 3u);
}

TEST(StrictJson, NestingBudget) {
  auto nested = [](int n) { return std::string(n, '[') + std::string(n, ']'); };
  // The value form counts every level while parsing: 127 is the most.
  EXPECT_EQ(parse_error(nested(127), JsonForm::Value), "<ok>");
  EXPECT_EQ(parse_error(nested(128), JsonForm::Value), "recursion limit exceeded at line 1 column 128");
  // The text form leaves the budget to the readers of the parts they read.
  JsonValue deep = parsed(nested(130), JsonForm::Text);
  auto check = json_check_nesting(deep, JsonForm::Text);
  ASSERT_FALSE(check.ok());
  EXPECT_EQ(json_error_text(check.error(), nested(130)), "recursion limit exceeded at line 1 column 128");
  EXPECT_TRUE(json_check_nesting(parsed(nested(127)), JsonForm::Text).ok());
  EXPECT_EQ(parse_error(nested(1100), JsonForm::Text),
            "recursion limit exceeded at line 1 column " + std::to_string(kJsonHardDepthLimit));
}

TEST(StrictJson, TypedReadersGiveExactTexts) {
  struct Case {
    std::string text;
    std::function<std::string(const JsonValue&)> read;
    std::string error;  // empty: must succeed
  };
  auto msg = [](const auto& r) { return r.ok() ? std::string() : r.error().message; };
  auto boolean = [&](const JsonValue& v) { return msg(json_bool(v)); };
  auto str = [&](const JsonValue& v) { return msg(json_string(v)); };
  auto opt = [&](const JsonValue& v) { return msg(json_opt_string(v)); };
  auto u16 = [&](const JsonValue& v) { return msg(json_u16(v)); };
  auto u32 = [&](const JsonValue& v) { return msg(json_u32(v)); };
  auto usize = [&](const JsonValue& v) { return msg(json_usize(v)); };
  auto i32 = [&](const JsonValue& v) { return msg(json_i32(v)); };
  auto f64 = [&](const JsonValue& v) { return msg(json_f64(v)); };
  auto chr = [&](const JsonValue& v) { return msg(json_char(v)); };
  auto list = [&](const JsonValue& v) { return msg(json_string_list(v, JsonForm::Text)); };
  auto map = [&](const JsonValue& v) { return msg(json_string_map(v, JsonForm::Text)); };
  auto values = [&](const JsonValue& v) { return msg(json_value_list(v, JsonForm::Text)); };
  const Case cases[] = {
      {"\"yes\"", boolean, "invalid type: string \"yes\", expected a boolean"},
      {"1", boolean, "invalid type: integer `1`, expected a boolean"},
      {"true", str, "invalid type: boolean `true`, expected a string"},
      {"null", str, "invalid type: null, expected a string"},
      {"null", opt, ""},
      {"5", opt, "invalid type: integer `5`, expected a string"},
      {"65535", u16, ""},
      {"65536", u16, "invalid value: integer `65536`, expected u16"},
      {"4294967295", u32, ""},
      {"4294967296", u32, "invalid value: integer `4294967296`, expected u32"},
      {"-1", u32, "invalid value: integer `-1`, expected u32"},
      {"100.0", u32, "invalid type: floating point `100.0`, expected u32"},
      {"\"100\"", u32, "invalid type: string \"100\", expected u32"},
      {"[1]", u32, "invalid type: sequence, expected u32"},
      {"1.5", usize, "invalid type: floating point `1.5`, expected usize"},
      {"-2147483648", i32, ""},
      {"-2147483649", i32, "invalid value: integer `-2147483649`, expected i32"},
      {"2147483648", i32, "invalid value: integer `2147483648`, expected i32"},
      {"3", f64, ""},
      {"{}", f64, "invalid type: map, expected f64"},
      {"\"\xc3\xa9\"", chr, ""},
      {"\"ab\"", chr, "invalid value: string \"ab\", expected a character"},
      {"\"\"", chr, "invalid value: string \"\", expected a character"},
      {"7", chr, "invalid type: integer `7`, expected a character"},
      {"[\"a\",1]", list, "invalid type: integer `1`, expected a string"},
      {"null", list, "invalid type: null, expected a sequence"},
      {"{\"a\":1}", map, "invalid type: integer `1`, expected a string"},
      {"[]", map, "invalid type: sequence, expected a map"},
      {"5", values, "invalid type: integer `5`, expected a sequence"},
      {"[1,\"a\",null,{}]", values, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.read(parsed(c.text)), c.error) << c.text;

  JsonValue m = parsed(R"({"a":"1","a":"2","b":"3"})");
  auto read = json_string_map(m, JsonForm::Text);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->size(), 2u);
  EXPECT_EQ(read->at("a"), "2");
  EXPECT_FLOAT_EQ(*json_f32(parsed("3")), 3.0f);
}

TEST(StrictJson, TypeErrorsArePlacedLikeAStreamingReader) {
  // Scalars are judged after they are read, containers at their bracket.
  const std::string text = "[true, [1], \"x\"]";
  JsonValue v = parsed(text);
  EXPECT_EQ(json_error_text(json_u32(v.items[0]).error(), text),
            "invalid type: boolean `true`, expected u32 at line 1 column 5");
  EXPECT_EQ(json_error_text(json_u32(v.items[1]).error(), text),
            "invalid type: sequence, expected u32 at line 1 column 7");
  EXPECT_EQ(json_error_text(json_u32(v.items[2]).error(), text),
            "invalid type: string \"x\", expected u32 at line 1 column 15");
}

TEST(StrictJson, Descriptions) {
  struct Case {
    double d;
    std::string text;
  };
  const Case floats[] = {
      {100.0, "100.0"},   {0.000015, "0.000015"}, {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},    {1.2345678901234568e20, "1.2345678901234568e+20"},
      {9.9e-6, "9.9e-6"}, {-2.5, "-2.5"},         {0.0, "0.0"},
      {0.1, "0.1"},
  };
  for (const auto& c : floats) EXPECT_EQ(json_float_text(c.d), c.text);
  EXPECT_EQ(json_quoted_text("a\"b\\\t\n\r\x01\xe2\x80\x8b \xc3\xa9\xf0\x9f\x98\x80"),
            "\"a\\\"b\\\\\\t\\n\\r\\u{1}\\u{200b} \xc3\xa9\xf0\x9f\x98\x80\"");
  EXPECT_EQ(json_quoted_text(std::string("\0", 1)), "\"\\0\"");
  std::string_view variants[] = {"a", "b"};
  std::string_view three[] = {"a", "b", "c"};
  EXPECT_EQ(json_unknown_variant("x", three, 0).message, "unknown variant `x`, expected one of `a`, `b`, `c`");
  EXPECT_EQ(json_unknown_variant("x", variants, 0).message, "unknown variant `x`, expected `a` or `b`");
  EXPECT_EQ(json_unknown_variant("x", std::span(variants, 1), 0).message, "unknown variant `x`, expected `a`");
  EXPECT_EQ(json_unknown_variant("x", {}, 0).message, "unknown variant `x`, there are no variants");
}

namespace {
struct Pair {
  uint32_t a = 0;
  uint32_t b = 0;
};
constexpr JsonField<Pair> kPairFields[] = {json_field<&Pair::a>("a", JsonPresence::Required),
                                           json_field<&Pair::b>("b")};
constexpr JsonRecordShape<Pair> kPair{"struct Pair", kPairFields};
}  // namespace

TEST(StrictJson, RecordWalker) {
  struct Case {
    std::string text;
    JsonForm form;
    std::string error;  // with position in the text form; "<ok>" when it reads
  };
  const Case cases[] = {
      {R"({"a":1})", JsonForm::Text, "<ok>"},
      {R"({"A":1,"a":1,"zz":[[]]})", JsonForm::Text, "<ok>"},
      {R"({"b":1})", JsonForm::Text, "missing field `a` at line 1 column 7"},
      {R"({"a":1,"a":2})", JsonForm::Text, "duplicate field `a` at line 1 column 10"},
      {R"({"a":"x","a":2})", JsonForm::Text, "invalid type: string \"x\", expected u32 at line 1 column 8"},
      {"[]", JsonForm::Text, "invalid length 0, expected struct Pair with 2 elements at line 1 column 2"},
      {"[1]", JsonForm::Text, "<ok>"},
      {"[1,2,3]", JsonForm::Text, "trailing characters at line 1 column 6"},
      {"[1,2,3]", JsonForm::Value, "invalid length 3, expected fewer elements in array"},
      {"5", JsonForm::Text, "invalid type: integer `5`, expected struct Pair at line 1 column 1"},
      {"null", JsonForm::Value, "invalid type: null, expected struct Pair"},
  };
  for (const auto& c : cases) {
    JsonValue v = parsed(c.text, c.form);
    Pair out;
    auto s = json_read_record(v, c.form, kPair, out);
    std::string got = s.ok() ? "<ok>"
                      : c.form == JsonForm::Text ? json_error_text(s.error(), c.text)
                                                 : s.error().message;
    EXPECT_EQ(got, c.error) << c.text;
  }
}

TEST(JsonWriter, PrettyAndCompactLayouts) {
  nlohmann::json j = {{"b", nlohmann::json::array()}, {"a", nlohmann::json::object()},
                      {"c", {1, 2.0, nullptr, -3, "t\"\x01"}}, {"d", {{"x", true}}}};
  EXPECT_EQ(json_write(j, false), R"({"a":{},"b":[],"c":[1,2.0,null,-3,"t\"\u0001"],"d":{"x":true}})");
  EXPECT_EQ(json_write(j, true),
            "{\n  \"a\": {},\n  \"b\": [],\n  \"c\": [\n    1,\n    2.0,\n    null,\n    -3,\n"
            "    \"t\\\"\\u0001\"\n  ],\n  \"d\": {\n    \"x\": true\n  }\n}");
  std::string out;
  JsonWriter w(out, false);
  w.begin_array();
  w.f64(std::nan(""));
  w.f64(1e16);
  w.f32(1.1f);
  w.end_array();
  EXPECT_EQ(out, "[null,1e+16,1.1]");
}

// An array written in parts, each by a writer that goes on inside the first
// one's open containers, and joined with raw_elements, is the text one
// writer makes: in both layouts, at several depths, for every cut.
TEST(JsonWriter, PartsOfAnArrayJoinToOneWritersText) {
  auto element = [](JsonSink& w, size_t i) {
    switch (i % 5) {
      case 0:
        w.begin_object();
        w.key("k");
        w.uint(i);
        w.key("list");
        w.begin_array();
        w.string("x");
        w.begin_object();
        w.end_object();
        w.end_array();
        w.end_object();
        return;
      case 1: return w.string("t\"" + std::to_string(i));
      case 2:
        w.begin_array();
        w.end_array();
        return;
      case 3:
        w.begin_array();
        w.sint(-1);
        w.end_array();
        return;
      default: return w.null();
    }
  };
  // The containers around the array, one per level above it.
  auto open = [](JsonWriter& w, int depth) {
    for (int d = 0; d < depth; ++d) {
      w.begin_object();
      w.key("before");
      w.boolean(true);
      w.key("list");
    }
    w.begin_array();
  };
  auto close = [](JsonWriter& w, int depth) {
    w.end_array();
    for (int d = 0; d < depth; ++d) {
      w.key("after");
      w.null();
      w.end_object();
    }
  };
  for (bool pretty : {false, true}) {
    for (int depth : {0, 1, 3}) {
      for (size_t n : {0, 1, 2, 6}) {
        std::string whole;
        JsonWriter one(whole, pretty);
        open(one, depth);
        for (size_t i = 0; i < n; ++i) element(one, i);
        close(one, depth);
        for (size_t cut1 = 0; cut1 <= n; ++cut1) {
          for (size_t cut2 = cut1; cut2 <= n; ++cut2) {
            std::string joined;
            JsonWriter w(joined, pretty);
            open(w, depth);
            const size_t cuts[] = {0, cut1, cut2, n};
            for (size_t part = 0; part + 1 < 4; ++part) {
              std::string text;
              JsonWriter part_writer(text, pretty, w.levels(), cuts[part] != 0);
              for (size_t i = cuts[part]; i < cuts[part + 1]; ++i) element(part_writer, i);
              w.raw_elements(text);
            }
            close(w, depth);
            ASSERT_EQ(joined, whole) << "pretty " << pretty << ", depth " << depth << ", cuts " << cut1 << " " << cut2;
          }
        }
      }
    }
  }
}

TEST(JsonValueConversion, RoundTripsThroughNlohmann) {
  JsonValue v = parsed(R"({"z":[1,-2,2.5,"s",null,true],"a":{"k":"v"}})");
  nlohmann::json j = to_nlohmann(v);
  EXPECT_EQ(j.dump(), R"({"a":{"k":"v"},"z":[1,-2,2.5,"s",null,true]})");
  JsonValue back = from_nlohmann(j);
  EXPECT_EQ(back.members[0].key, "a");
  EXPECT_EQ(back.members[1].value.items[1].kind, JsonValue::Kind::Signed);
  EXPECT_EQ(back.members[1].value.items[2].kind, JsonValue::Kind::Float);
  EXPECT_EQ(back.max_depth, 2u);
}

// Every byte that must be escaped is escaped wherever it stands in a long
// text (the writer passes plain bytes eight at a time), and the text reads
// back the same.
TEST(JsonWriterEscapes, EverySpecialByteAtEveryPlaceReadsBack) {
  std::vector<char> specials = {'"', '\\', '\x7f', '\x80', 'a'};
  for (int c = 0; c < 0x20; ++c) specials.push_back(static_cast<char>(c));
  for (char special : specials) {
    for (size_t at = 0; at < 19; ++at) {
      std::string text(19, 'x');
      text[at] = special;
      if (special == '\x80') text.replace(at, 1, "\xc3\xa9");  // valid UTF-8 above ASCII
      std::string out;
      quillon::core::JsonWriter w(out, false);
      w.string(text);
      for (char b : out) ASSERT_GE(static_cast<unsigned char>(b), 0x20) << "raw control byte at " << at;
      auto back = quillon::core::parse_json(out, quillon::core::JsonForm::Text);
      ASSERT_TRUE(back.ok()) << out;
      EXPECT_EQ(back->text, text) << "byte " << int(static_cast<unsigned char>(special)) << " at " << at;
    }
  }
}

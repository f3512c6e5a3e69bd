// Expansion variables and date and time tokens, at a fixed instant in a fixed
// time zone.
#include <cstdlib>
#include <ctime>

#include "fixture.h"
#include "snippets/datetime_tokens.h"
#include "snippets/expansion_variables.h"

namespace quillon::snippets {
namespace {

class Tokens : public testing::SnippetTest {
 protected:
  void SetUp() override {
    SnippetTest::SetUp();
    setenv("TZ", "America/Santiago", 1);
    tzset();
    setenv("LANGUAGE", "en_US", 1);
    // Tuesday 5 March 2024, 14:07:09 in Santiago (UTC-3 in summer).
    clock_->set_utc(core::WallTime{} + std::chrono::seconds(1709658429));
  }
  void TearDown() override {
    unsetenv("TZ");
    tzset();
    unsetenv("LANGUAGE");
    SnippetTest::TearDown();
  }
  static std::tm day(int y, int m, int d, int hh = 14, int mm = 7) {
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d;
    t.tm_hour = hh;
    t.tm_min = mm;
    t.tm_isdst = -1;
    std::mktime(&t);
    return t;
  }
};

TEST_F(Tokens, TokenValuesByLocaleFormatAndModifier) {
  struct Case {
    DateLocale loc;
    std::string spec;
    bool time;
    std::optional<std::string> want;
  };
  const auto es = DateLocale::EsCl, en = DateLocale::En;
  const Case cases[] = {
      {es, "long", false, "5 de marzo de 2024"},
      {es, "weekday|cap", false, "Martes"},
      {es, "short|+1d", false, "06/03/2024"},
      {es, "monthyear|cap", false, "Marzo de 2024"},
      {es, "weekdayshort", false, "mar"},
      {en, "long", false, "March 5, 2024"},
      {en, "short", false, "03/05/2024"},
      {en, "iso|eom", false, "2024-03-31"},
      {en, "iso|sow", false, "2024-03-04"},
      {en, "iso|eow", false, "2024-03-10"},
      {en, "iso|som", false, "2024-03-01"},
      {en, "iso|+1d|bogus", false, "2024-03-05"},
      {en, "iso|+100001d", false, "2024-03-05"},
      {en, "iso|-2w", false, "2024-02-20"},
      {en, " ISO |+1y", false, "2025-03-05"},
      {en, "%d.%m.%Y", false, "05.03.2024"},
      {en, "Today", false, "Today"},
      {en, "", false, "2024-03-05"},
      {en, "12h", true, "2:07 PM"},
      {en, "short|+90min", true, "15:37"},
      {en, "", true, "14:07:00"},
      {en, "12h", false, "12h"},  // a time name in a date token is literal text
      {en, "50%", false, std::nullopt},
      {en, "%Q", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    EXPECT_EQ(datetime_token_eval(day(2024, 3, 5), c.spec, c.time, c.loc), c.want);
  }
  EXPECT_EQ(datetime_token_eval(day(2024, 1, 31), "iso|+1mo", false, en), "2024-02-29");
  EXPECT_EQ(datetime_token_eval(day(2024, 3, 31), "iso|-1mo", false, en), "2024-02-29");
  EXPECT_EQ(datetime_token_eval(day(2024, 3, 6), "weekday|cap", false, es), "Miércoles");
  EXPECT_EQ(datetime_token_eval(day(2024, 3, 9), "weekday|cap", false, es), "Sábado");
}

TEST_F(Tokens, ExpandReplacesEveryTokenAtOneInstantAndLeavesOthers) {
  EXPECT_EQ(datetime_tokens_expand("at {{time}} / {{time:short}} on {{date}}"), "at 14:07:09 / 14:07 on 2024-03-05");
  EXPECT_EQ(datetime_tokens_expand("{{dated}} {{date:iso"), "{{dated}} {{date:iso");
  EXPECT_EQ(datetime_tokens_expand("{{date:50%}} x"), "{{date:50%}} x");
  EXPECT_EQ(datetime_tokens_expand("plain"), "plain");
  setenv("LANGUAGE", "es_CL.UTF-8", 1);
  EXPECT_EQ(datetime_tokens_expand("{{date:long}}"), "5 de marzo de 2024");
}

TEST_F(Tokens, NamesClampAndWrap) {
  EXPECT_EQ(month_name(DateLocale::En, 0, false), "January");
  EXPECT_EQ(month_name(DateLocale::EsCl, 13, true), "dic");
  EXPECT_EQ(weekday_name(DateLocale::EsCl, 2, false), "miércoles");
}

TEST_F(Tokens, VariablesResolveDatesAndDropTheClipboard) {
  EXPECT_EQ(snippet_variables_resolve("Hello {{clipboard}}!"), "Hello !");
  EXPECT_EQ(snippet_variables_resolve("{{date:year}}{{clipboard}} {{cursor}}"), "2024 {{cursor}}");
  EXPECT_EQ(snippet_variables_resolve("{{Clipboard}}"), "{{Clipboard}}");
}

TEST(OcrVariable, DetectParseAndSubstitute) {
  EXPECT_TRUE(contains_ocr_variable("a {{ocr}}"));
  EXPECT_TRUE(contains_ocr_variable("a {{ocr:x"));
  EXPECT_FALSE(contains_ocr_variable("a {{OCR}}"));
  EXPECT_EQ(ocr_variable_spec_parse("{{ocr:Patient name}} and {{ocr}}"), "Patient name");
  EXPECT_EQ(ocr_variable_spec_parse("{{ocr:}}"), std::nullopt);
  EXPECT_EQ(ocr_variable_spec_parse("{{ocr:open"), std::nullopt);
  EXPECT_EQ(ocr_variable_substitute("{{ocr:Patient name}} and {{ocr}}, {{ocr:b}}", "Ana"), "Ana and Ana, Ana");
  EXPECT_EQ(ocr_variable_substitute("{{ocr:open", "Ana"), "{{ocr:open");
}

TEST(HtmlDecode, VisibleTextOfSnippetHtml) {
  const std::pair<std::string, std::string> cases[] = {
      {"<p>Fish &amp; Chips</p><br>", "Fish & Chips"},
      {"a&nbsp;b", "a b"},
      {"x &copy; y", "x  y"},
      {"call AT&T", "call AT&T"},
      {"Q&A; notes", "Q notes"},
      {"Fish & Chips; more", "Fish  more"},
      {"&lt;b&gt; &quot;q&quot; &apos;", "<b> \"q\" '"},
      {"<a href='x&amp;y'>link</a>", "link"},
      {"a &verylongname; b", "a &verylongname; b"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(html_entities_decode(in), want) << in;
}

}  // namespace
}  // namespace quillon::snippets

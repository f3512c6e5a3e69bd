#include "clipboard/html_to_text.h"

#include <gtest/gtest.h>

namespace quillon::clipboard {
namespace {

struct Case {
  const char* name;
  std::string html;
  std::string text;
};

TEST(HtmlToPlainText, Conversions) {
  const Case cases[] = {
      {"paragraphs", "<p>a</p><p>b</p>", "a\nb"},
      {"list items", "<ul><li>x</li><li>y</li></ul>", "\xE2\x80\xA2 x\n\xE2\x80\xA2 y"},
      {"table row", "<table><tr><td>1</td><td>2</td></tr></table>", "1\t2"},
      {"header cells", "<tr><th>a</th><th>b</th></tr>", "a\tb"},
      {"amp decoded last", "&amp;lt;", "&lt;"},
      {"entities", "&lt;b&gt; &quot;q&quot; &#39;s&apos; a&nbsp;b", "<b> \"q\" 's' a b"},
      {"upper-case br dropped", "a<BR>b", "ab"},
      {"br forms", "a<br>b<br/>c<br />d", "a\nb\nc\nd"},
      {"headings and divs", "<h1>T</h1><div>x</div><h6>y</h6>", "T\nx\ny"},
      {"five line feeds become two", "a\n\n\n\n\nb", "a\n\nb"},
      {"two line feeds stay", "a\n\nb", "a\n\nb"},
      {"blank lines at the ends", "\n\n<p></p>text\n\n\n", "text"},
      {"attributes and unknown tags", "<span class=\"x\">in</span> <b>bold</b>", "in bold"},
      {"unclosed tag kept", "a < b and c", "a < b and c"},
      {"tag text swallows inner open", "x<a<b>y", "xy"},
      {"decoded angle is not a tag", "&lt;i&gt;", "<i>"},
      {"unicode space trimmed", "\xC2\xA0 word\xE3\x80\x80", "word"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(html_to_plain_text(c.html), c.text) << c.name;
}

TEST(HtmlToPlainText, LongInputIsLinear) {
  // Many unclosed '<' must not make the tag pass quadratic or recursive.
  std::string html(200000, '<');
  EXPECT_EQ(html_to_plain_text(html), html);
  std::string lines(100000, '\n');
  EXPECT_EQ(html_to_plain_text("a" + lines + "b"), "a\n\nb");
}

}  // namespace
}  // namespace quillon::clipboard

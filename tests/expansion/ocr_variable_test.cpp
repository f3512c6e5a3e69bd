// "{{ocr}}" snippets: the capture runs before the other variables; a capture
// that is abandoned leaves the typed trigger in place, an empty one expands
// with the placeholders removed.
#include <gtest/gtest.h>

#include "delivery_fixture.h"
#include "expansion/expansion_jobs.h"
#include "expansion/expansion_sources.h"

namespace quillon::expansion::delivery_testing {
namespace {

class OcrVariableTest : public DeliveryTest {
 protected:
  void TearDown() override {
    expansion_connect({});
    DeliveryTest::TearDown();
  }
  // The module's own pipelines with a scripted capture.
  void capture_answers(std::optional<std::string> answer) {
    ExpansionParts parts;
    parts.delivery.ocr_variable_capture = [this, answer](const std::optional<std::string>& spec) {
      specs_.push_back(spec.value_or("<none>"));
      return answer;
    };
    expansion_connect(std::move(parts));
  }
  void expand(std::string content) {
    SnippetExpansionRequest r;
    r.content = std::move(content);
    r.trigger = "pt";
    r.snippet_id = "s1";
    r.started = clock_->now();
    r.delete_count = 3;
    r.has_ocr = true;
    drive([&] { snippet_expansion_job(r); });
  }
  std::vector<std::string> specs_;
};

TEST_F(OcrVariableTest, OneCaptureFillsEveryPlaceholder) {
  capture_answers("Ana Diaz");
  launch("re pt ");
  expand("Patient {{ocr:Patient name}}, again {{ocr}}.");
  EXPECT_EQ(field_text(), "re Patient Ana Diaz, again Ana Diaz.");
  EXPECT_EQ(specs_, std::vector<std::string>{"Patient name"});
}

TEST_F(OcrVariableTest, AnAbandonedCaptureLeavesTheTriggerInPlace) {
  capture_answers(std::nullopt);
  launch("re pt ");
  expand("Patient {{ocr}}");
  EXPECT_EQ(field_text(), "re pt ");
  EXPECT_EQ(specs_, std::vector<std::string>{"<none>"});
}

TEST_F(OcrVariableTest, AnEmptyResultExpandsWithThePlaceholderRemoved) {
  capture_answers("");
  launch("re pt ");
  expand("Name: {{ocr}}!");
  EXPECT_EQ(field_text(), "re Name: !");
}

}  // namespace
}  // namespace quillon::expansion::delivery_testing

#include <gtest/gtest.h>

#include "madness/sequence_preview.h"

namespace quillon::madness {
namespace {

using Keys = std::vector<settings::MadnessSeqKey>;

// "2rS" style: an upper-case letter is that letter with Shift.
Keys keys(std::string_view typed) {
  Keys out;
  for (char c : typed) {
    bool shift = c >= 'A' && c <= 'Z';
    out.push_back({std::string(1, shift ? static_cast<char>(c + 32) : c), shift});
  }
  return out;
}

struct Case {
  const char* typed;
  bool valid;
  const char* error;        // the sequence error, "" when valid
  const char* last_action;  // the last step's action, "" for none
  const char* last_state;
};

TEST(SequencePreview, Table) {
  const Case cases[] = {
      {"3s", true, "", "Move left \u00d73", ""},
      {"2r3s", true, "", "Remove \u2192 left \u00d76", ""},
      {"rr", true, "", "Remove whole line", ""},
      {"cW", true, "", "Copy around word", ""},
      {"cb", true, "", "Copy inner container", ""},
      {"5E", true, "", "Go to document start", ""},
      {"12A", true, "", "Go to line 12", ""},
      {"O", true, "", "Open line above", ""},
      {"2i", true, "", "Insert (exit) \u00d72", ""},
      {"T", true, "", "Unindent line", ""},
      {"sp", true, "", "Prettify (whole text area)", ""},
      {"3p", true, "", "Prettify (whole text area)", ""},
      {"rlx", true, "", "Remove \u2192 to 'x' on line", ""},
      {"r", false, "sequence ends mid-command ('r') \u2014 add the completing key(s)", "", "r"},
      {"2c3", false, "sequence ends mid-command ('2c3') \u2014 add the completing key(s)", "", "2c3"},
      {"y", false, "step 1 ('y'): does nothing here (unbound key)", "", ""},
      {"ps", false, "step 1 ('p'): Prettify must be the final step (no completion signal to wait on)", "", ""},
      {"sn", false, "step 2 ('n'): repeat-query needs the interactive query pipeline \u2014 not supported in sequences",
       "", ""},
      {"rN", false,
       "step 2 ('N'): repeat-query needs the interactive query pipeline \u2014 not supported in sequences", "", ""},
      {".", false, "step 1 ('.'): dot-repeat replays live-session history \u2014 not supported in sequences", "", ""},
      {"rv", false, "step 2 ('v'): cancels the pending command \u2014 not a valid target", "", ""},
      {"q", false, "step 1 ('q'): queries are interactive (OCR + typed input) \u2014 not supported in sequences", "",
       "q"},
      {"A", false, "step 1 ('A'): does nothing here (unbound key)", "", ""},
  };
  for (const auto& c : cases) {
    SequencePreview p = madness_sequence_preview(keys(c.typed), {}, {});
    EXPECT_EQ(p.valid, c.valid) << c.typed;
    EXPECT_EQ(p.error.value_or(""), c.error) << c.typed;
    ASSERT_FALSE(p.steps.empty()) << c.typed;
    EXPECT_EQ(p.steps.back().action.value_or(""), c.last_action) << c.typed;
    EXPECT_EQ(p.steps.back().state, c.last_state) << c.typed;
  }
}

TEST(SequencePreview, StepsStopAtTheFirstError) {
  SequencePreview p = madness_sequence_preview(keys("2Fyss"), {}, {});
  ASSERT_EQ(p.steps.size(), 3u);
  EXPECT_EQ(p.steps[0].key, "2");
  EXPECT_EQ(p.steps[0].state, "2");
  EXPECT_FALSE(p.steps[0].action);
  EXPECT_EQ(p.steps[1].key, "F");
  EXPECT_EQ(p.steps[1].action, "Move word forward \u00d72");
  EXPECT_EQ(p.steps[2].error, "does nothing here (unbound key)");
  EXPECT_EQ(p.error, "step 3 ('y'): does nothing here (unbound key)");
}

TEST(SequencePreview, UnusableKeysAndEmptySequence) {
  SequencePreview p = madness_sequence_preview({{" ", false}, {"s", false}}, {}, {});
  EXPECT_FALSE(p.valid);
  EXPECT_EQ(p.error, "step 1: unusable key");
  ASSERT_EQ(p.steps.size(), 1u);
  EXPECT_EQ(p.steps[0].error, "not a Madness command key");
  EXPECT_EQ(p.steps[0].state, "");
  EXPECT_EQ(madness_sequence_preview({{"\u0085", false}}, {}, {}).error, "step 1: unusable key");

  p = madness_sequence_preview({}, {}, {});
  EXPECT_FALSE(p.valid);
  EXPECT_EQ(p.error, "empty sequence \u2014 record at least one key");
  EXPECT_TRUE(p.steps.empty());
}

TEST(SequencePreview, UsesTheOverridesAndAnswersAsJson) {
  // With "k" as the left motion and copy in the Shift layer.
  SequencePreview p = madness_sequence_preview(keys("Yk"), {{"left", "k"}, {"verb_copy", "shift:y"}}, {});
  EXPECT_TRUE(p.valid);
  EXPECT_EQ(p.steps[0].state, "y");
  EXPECT_EQ(p.steps[1].action, "Copy \u2192 left");
  auto j = sequence_preview_json(p);
  EXPECT_EQ(j.dump(), R"({"valid":true,"steps":[{"key":"Y","state":"y"},{"key":"k","state":"","action":"Copy → left"}]})");
  auto bad = sequence_preview_json(madness_sequence_preview(keys("y"), {}, {}));
  EXPECT_EQ(bad["error"], "step 1 ('y'): does nothing here (unbound key)");
  EXPECT_EQ(bad["steps"][0]["error"], "does nothing here (unbound key)");
  EXPECT_FALSE(bad["steps"][0].contains("action"));
  EXPECT_EQ(bad.dump(), R"J({"valid":false,"error":"step 1 ('y'): does nothing here (unbound key)","steps":[{"key":"y","state":"","error":"does nothing here (unbound key)"}]})J");
}

}  // namespace
}  // namespace quillon::madness

// The formula library in the running program: opened at the first
// calculation, never before, and that first calculation answers as any later.
#include <gtest/gtest.h>

#include <string>

#include "signed_in.h"
#include "support/temp_dir.h"

namespace quillon::testing {
namespace {

class FormulaLibrary : public SignedInProgram {
 protected:
  bool library_mapped() {
    return read_file("/proc/" + std::to_string(p_->pid()) + "/maps").find("libmuparser") != std::string::npos;
  }
};

TEST_F(FormulaLibrary, IsOpenedAtTheFirstCalculation) {
  EXPECT_FALSE(library_mapped()) << "loaded before any formula";
  auto first = call(e_, "evaluate_calc_formula", R"({"formula":"a*b+1","variables":{"a":2,"b":2.5},"decimals":1})");
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.body, "\"6.0\"");
  EXPECT_TRUE(library_mapped());
  auto bad = call(e_, "evaluate_calc_formula", R"({"formula":"2+*3","variables":{},"decimals":2})");
  EXPECT_NE(bad.body.find("Invalid formula: "), std::string::npos) << bad.body;
}

}  // namespace
}  // namespace quillon::testing

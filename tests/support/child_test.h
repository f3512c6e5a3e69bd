// Runs one test of the running test program again in a fresh process, for
// what only a process that has not loaded or started something yet can show.
#pragma once

#include <map>
#include <string>

namespace quillon::testing {

// Starts this test program with only `filter`, its environment with `env`
// set over it, and expects the child's one test to pass (its output goes with
// a failure).
void expect_child_test_passes(const std::string& filter, const std::map<std::string, std::string>& env);

}  // namespace quillon::testing

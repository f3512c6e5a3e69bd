// A data root of a test's own. For the life of the object the environment in
// use is one that forwards every call to the one before it but answers this
// root as the data root (named, as ZORVA_DATA_ROOT names it for a run); then
// the environment that was in use comes back. The root is a fresh temporary
// folder (removed at the end) or one the test gives. Nothing is created in it.
//
// One test at a time: the environment is process-wide.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "core/env.h"
#include "support/temp_dir.h"

namespace quillon::testing {

class TestDataRoot {
 public:
  TestDataRoot();
  explicit TestDataRoot(std::filesystem::path root);
  // A root exactly as given: `named` may be none (the user's own folder).
  explicit TestDataRoot(core::DataRoot root);
  ~TestDataRoot();
  TestDataRoot(const TestDataRoot&) = delete;
  TestDataRoot& operator=(const TestDataRoot&) = delete;

  // The root's folder (the named one, else the user's own).
  const std::filesystem::path& root() const { return root_; }
  // The data folder: <root>/quillex.
  std::filesystem::path dir() const { return root_ / "quillex"; }
  // Puts this root's environment back in use after the test installed
  // another (a fault-injecting one).
  void restore() const;

 private:
  void install(core::DataRoot root);

  std::optional<TempDir> temp_;
  std::filesystem::path root_;
  std::shared_ptr<core::Env> previous_;
  std::shared_ptr<core::Env> mine_;
};

}  // namespace quillon::testing

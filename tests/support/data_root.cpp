#include "support/data_root.h"

#include "support/forwarding_env.h"

namespace quillon::testing {

namespace {

class DataRootEnv final : public ForwardingEnv {
 public:
  DataRootEnv(std::shared_ptr<core::Env> base, core::DataRoot root) : ForwardingEnv(std::move(base)), root_(std::move(root)) {}
  core::DataRoot data_root() override { return root_; }

 private:
  const core::DataRoot root_;
};

}  // namespace

TestDataRoot::TestDataRoot() : temp_(std::in_place) { install({temp_->path(), temp_->path()}); }

TestDataRoot::TestDataRoot(std::filesystem::path root) { install({root, root}); }

TestDataRoot::TestDataRoot(core::DataRoot root) { install(std::move(root)); }

void TestDataRoot::install(core::DataRoot root) {
  root_ = root.dir().value_or(std::filesystem::path());
  previous_ = core::env_shared();
  mine_ = std::make_shared<DataRootEnv>(previous_, std::move(root));
  core::set_env(mine_);
}

void TestDataRoot::restore() const { core::set_env(mine_); }

TestDataRoot::~TestDataRoot() { core::set_env(std::move(previous_)); }

}  // namespace quillon::testing

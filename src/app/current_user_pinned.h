// A start-up step moved to a thread of its own sees the account as it stood
// at that step: while a PinnedCurrentUser lives, current_user_id() on the
// thread that made it answers the pinned value instead of asking the
// provider (which may wait for the account session being loaded meanwhile).
// Made and destroyed on one thread; pins nest.
#pragma once

#include <optional>
#include <string>

namespace quillon::app {

class PinnedCurrentUser {
 public:
  explicit PinnedCurrentUser(std::optional<std::string> user);
  ~PinnedCurrentUser();
  PinnedCurrentUser(const PinnedCurrentUser&) = delete;
  PinnedCurrentUser& operator=(const PinnedCurrentUser&) = delete;

 private:
  std::optional<std::string> user_;
  const PinnedCurrentUser* previous_;
  friend std::optional<std::string> current_user_id();
};

}  // namespace quillon::app

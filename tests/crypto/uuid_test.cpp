// Random version-4 UUIDs, one at a time or many at once.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "crypto/uuid.h"

namespace quillon::crypto {
namespace {

TEST(Uuid, VersionFourUuidsAllDifferentAcrossBatches) {
  const std::regex uuid_v4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  // Sizes below, at and across the size of one request for randomness.
  for (size_t n : {size_t{0}, size_t{1}, size_t{4096}, size_t{9000}}) {
    auto ids = new_uuid_v4s(n);
    ASSERT_EQ(ids.size(), n);
    std::set<std::string> distinct(ids.begin(), ids.end());
    EXPECT_EQ(distinct.size(), n) << n;
    for (const auto& id : ids) ASSERT_TRUE(std::regex_match(id, uuid_v4)) << id;
  }
  EXPECT_TRUE(std::regex_match(new_uuid_v4(), uuid_v4));
}

}  // namespace
}  // namespace quillon::crypto

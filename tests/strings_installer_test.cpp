/*
 * Checks that URLEncode1 gives null, not an empty string, for missing or empty text.
 */
#include <gtest/gtest.h>

#include <memory>

#include "host/Strings.h"

TEST(InstallerURLEncode1, NoTextForMissingOrEmpty) {
  EXPECT_EQ(URLEncode1(nullptr), nullptr);
  EXPECT_EQ(URLEncode1(""), nullptr);
  std::unique_ptr<char[]> q(URLEncode1("a b"));
  EXPECT_STREQ(q.get(), "a+b");
}

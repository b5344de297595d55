// The Apple model table: whole identifiers, major versions and families.

#include <gtest/gtest.h>

#include "device/x.AppleModels.h"

namespace wisp {
namespace {

TEST(AppleModelsTest, Lookup) {
  ASSERT_NE(AppleModelTable, nullptr);
  const struct {
    std::string model, product;
  } cases[] = {
      {"Mac14,3", "Mac Mac Mini"},         // the whole identifier, the table's text
      {"Mac14,8", "MacPro"},
      {"Mac15,9", "Macbook Pro"},
      {"Macmini9,1", "Mac Mini"},          // family, keys ignore letter case
      {"MacBookPro18,2", "Macbook Pro"},
      {"macbookair10,1", "Macbook Air"},
      {"iMac21,1", "iMac"},
      {"PowerBook6,8", "iBook"},
      {"MacPro7,1", "Mac Pro"},
      {"Mac99,1", "Mac99,1 (unknown)"},    // neither whole, major nor family
      {"14,3", "14,3 (unknown)"},          // empty family
      {"", " (unknown)"},
      {"Mac14,3=Mac Mac Mini", "Mac14,3=Mac Mac Mini (unknown)"},
  };
  for (const auto& c : cases) EXPECT_EQ(AppleModelTable->Lookup(c.model), c.product) << c.model;
}

TEST(AppleModelsTest, TableAndDigits) {
  tAppleModel table;
  EXPECT_EQ(table.sl()->Count(), 12);
  EXPECT_EQ(table.Lookup("MAC14,12"), "Mac Mac Mini");
  for (char c : std::string("0123456789")) EXPECT_TRUE(tAppleModel::isNum(c)) << c;
  for (char c : std::string("/:a,")) EXPECT_FALSE(tAppleModel::isNum(c)) << c;
}

}  // namespace
}  // namespace wisp

/*
 * Tests the variant type: the type tag and plain text of each scalar kind, conversions between
 * kinds and the errors they raise, and arrays of one or more dimensions with bounds checks and
 * deep copies. Text output follows the format settings, so the decimal separator scope in the
 * first test changes how doubles print.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "rtl/DateTime.h"
#include "rtl/FormatSettings.h"
#include "rtl/Variant.h"

using namespace rtl;

TEST(Variant, TypesAndPlainText) {
  struct Case {
    Variant v;
    TVarType type;
    const char* text;
  } cases[] = {
      {Variant(), TVarType::varEmpty, ""},
      {Variant::Null(), TVarType::varNull, ""},
      {Variant(std::int8_t{-8}), TVarType::varShortInt, "-8"},
      {Variant(std::int16_t{-1600}), TVarType::varSmallint, "-1600"},
      {Variant(5), TVarType::varInteger, "5"},
      {Variant(std::int64_t{-9223372036854775807LL - 1}), TVarType::varInt64,
       "-9223372036854775808"},
      {Variant(std::uint64_t{18446744073709551615ULL}), TVarType::varUInt64,
       "18446744073709551615"},
      {Variant(0.1), TVarType::varDouble, "0.1"},
      {Variant(1e20), TVarType::varDouble, "1E20"},
      {Variant(true), TVarType::varBoolean, "True"},
      {Variant(false), TVarType::varBoolean, "False"},
      {Variant("text"), TVarType::varString, "text"},
      {Variant(EncodeDateTime(2024, 1, 2, 15, 4, 5, 0)), TVarType::varDate, "1/2/2024 3:04:05 PM"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.v.VarType(), c.type) << c.text;
    EXPECT_EQ(VarToStr(c.v), c.text);
  }
  // While the scope object lives, the decimal separator is a comma, so 1.5 prints as "1,5".
  TDecimalSeparatorScope comma(',');
  EXPECT_EQ(VarToStr(Variant(1.5)), "1,5");
}

TEST(Variant, ConversionsAndTheirFailures) {
  EXPECT_EQ(Variant("42").AsInt64(), 42);
  // Converting 2.5 to an integer gives 3, so a half rounds up instead of being truncated or
  // rounded to even.
  EXPECT_EQ(Variant(2.5).AsInt64(), 3);
  EXPECT_DOUBLE_EQ(Variant("1.5").AsDouble(), 1.5);
  EXPECT_TRUE(Variant("true").AsBoolean());
  EXPECT_FALSE(Variant(0).AsBoolean());
  // ErrorCode returns the code as a signed 32-bit value, so a code with its top bit set comes back
  // negative.
  EXPECT_EQ(Variant::Error(0x80004005).ErrorCode(), static_cast<std::int32_t>(0x80004005));
  EXPECT_THROW(Variant("abc").AsInt64(), EVariantTypeCastError);
  EXPECT_THROW(Variant().AsDouble(), EVariantTypeCastError);
  EXPECT_THROW(Variant::Null().AsInt64(), EVariantTypeCastError);
  // Error values and arrays have no plain text, so VarToStr throws instead of returning a string.
  EXPECT_THROW(VarToStr(Variant::Error(1)), EVariantTypeCastError);
  EXPECT_THROW(VarToStr(VarArrayOf({1})), EVariantTypeCastError);
  try {
    Variant("x").AsDouble();
    FAIL();
  } catch (const EVariantTypeCastError& e) {
    EXPECT_EQ(e.Message(), "Could not convert variant of type (String) into type (Double)");
  }
}

TEST(Variant, ArraysOfOneTwoAndMoreDimensions) {
  Variant one = VarArrayOf({1, "two", 3.5});
  EXPECT_TRUE(one.IsArray());
  EXPECT_EQ(one.DimCount(), 1);
  // VarArrayOf indexes from 0, so three elements give a high bound of 2; Bounds numbers the
  // dimensions from 1.
  EXPECT_EQ(one.Bounds(1).HighBound, 2);
  EXPECT_EQ(VarToStr(one.GetElement({1})), "two");

  // Each pair gives a low and a high bound, so rows 1..2 and columns 0..2 give 2 × 3 = 6 elements,
  // and an element never written reads as empty. An index outside its bounds, an index list of the
  // wrong length, or a dimension number past DimCount throws EVariantArrayError.
  Variant grid = VarArrayCreate({{1, 2}, {0, 2}});
  EXPECT_EQ(grid.DimCount(), 2);
  EXPECT_EQ(grid.ElementCount(), 6);
  grid.PutElement({2, 1}, 21);
  grid.PutElement({1, 2}, 12);
  EXPECT_EQ(grid.GetElement({2, 1}).AsInt64(), 21);
  EXPECT_EQ(grid.GetElement({1, 2}).AsInt64(), 12);
  EXPECT_TRUE(grid.GetElement({1, 0}).IsEmpty());
  EXPECT_THROW(grid.GetElement({3, 0}), EVariantArrayError);
  EXPECT_THROW(grid.GetElement({1}), EVariantArrayError);
  EXPECT_THROW(grid.Bounds(3), EVariantArrayError);

  Variant cube = VarArrayCreate({{0, 1}, {0, 1}, {0, 1}});
  EXPECT_EQ(cube.DimCount(), 3);

  // Copies are deep: changing one leaves the other alone.
  Variant copy = grid;
  copy.PutElement({2, 1}, 0);
  EXPECT_EQ(grid.GetElement({2, 1}).AsInt64(), 21);
  // Equality compares array contents, so putting the one changed element back makes the copy equal
  // again.
  EXPECT_FALSE(copy == grid);
  copy.PutElement({2, 1}, 21);
  EXPECT_TRUE(copy == grid);

  Variant empty = VarArrayOf({});
  EXPECT_EQ(empty.ElementCount(), 0);
}

// Font and bitmap stand-ins.
#include <gtest/gtest.h>

#include "rtl/Graphics.h"

TEST(Graphics, FontIsPublishedAndAssignable) {
  rtl::TClass cls = rtl::TFont::StaticClass();
  EXPECT_TRUE(cls->HasPublishedProperty("Size"));
  EXPECT_TRUE(cls->HasPublishedProperty("Family"));
  EXPECT_EQ(cls->GetProperty("Style")->Kind(), rtl::TTypeKind::tkSet);
  rtl::TFont f;
  // A set property takes a TFontStyles value, and its text lists the members bracketed and
  // comma-separated.
  cls->GetProperty("Style")->SetValue(&f, rtl::TValue::From(rtl::TFontStyles{rtl::fsBold, rtl::fsItalic}));
  EXPECT_EQ(cls->GetProperty("Style")->GetValue(&f).ToString(), "[fsBold,fsItalic]");
  rtl::TFont g;
  // Assign copies Style, among other things, from f into g.
  g.Assign(&f);
  EXPECT_TRUE(g.Style().Contains(rtl::fsItalic));
  EXPECT_EQ(rtl::TypeInfoOf<rtl::TAlphaColor>()->Name(), "TAlphaColor");
}

TEST(Graphics, BitmapStreamRoundTripsAndRejectsBadInput) {
  rtl::TBitmap b(3, 2);
  b.SetPixel(2, 1, 0xFF102030u);
  b.SetPixel(0, 0, 0x80FF0000u);
  rtl::TBitmap back;
  // Saving and loading again gives a bitmap equal to the original.
  back.LoadFromBytes(b.SaveToBytes());
  EXPECT_TRUE(back == b);
  EXPECT_EQ(std::uint32_t(back.Pixel(2, 1)), 0xFF102030u);
  // Pixel x must be below the width, so x = 3 throws for a width of 3.
  EXPECT_THROW(b.Pixel(3, 0), rtl::EBitmapError);

  const std::string good = b.SaveToBytes();
  // The bad inputs are empty bytes, bytes with their first four replaced, bytes missing their last
  // byte, and a fixed 12-byte string.
  for (const std::string& bad : {std::string(), std::string("XBMP") + good.substr(4),
                                 good.substr(0, good.size() - 1),
                                 std::string("WBMP\xff\xff\xff\x7f\xff\xff\xff\x7f", 12)}) {
    rtl::TBitmap keep(1, 1);
    EXPECT_THROW(keep.LoadFromBytes(bad), rtl::EBitmapError);
    // A failed load throws EBitmapError and leaves the 1×1 bitmap as it was.
    EXPECT_EQ(keep.Width(), 1);  // unchanged
  }
  rtl::TBitmap empty;
  // The bytes of an empty bitmap load back as an empty bitmap.
  back.LoadFromBytes(empty.SaveToBytes());
  EXPECT_TRUE(back.IsEmpty());
  // Size through the description.
  rtl::TBitmap::StaticClass()->GetProperty("Width")->SetValue(&empty, rtl::TValue::From(4));
  // Width 4 with height 0 gives 4 × 0 = 0 pixels.
  EXPECT_EQ(empty.Pixels().size(), 0u);  // height still 0
  EXPECT_EQ(empty.Width(), 4);
}

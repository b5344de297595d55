#include <gtest/gtest.h>

#include "rtl/Exception.h"

TEST(Exception, CarriesMessageThroughStdException) {
  try {
    throw rtl::EConvertError("bad number");
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "bad number");
  }
}

TEST(Exception, FormattedConstructionFillsTheMessage) {
  rtl::EConvertError e("'%s' is not valid at %d", "x%y", 7);
  EXPECT_EQ(e.Message(), "'x%y' is not valid at 7");
  // A single text is taken as it is, percent signs included.
  EXPECT_EQ(rtl::Exception("100%").Message(), "100%");
}

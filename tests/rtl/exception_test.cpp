#include <gtest/gtest.h>

#include "rtl/Exception.h"

TEST(Exception, CarriesMessageThroughStdException) {
  try {
    throw rtl::EConvertError("bad number");
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "bad number");
  }
}

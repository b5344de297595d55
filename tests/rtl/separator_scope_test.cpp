// The number-separator scope pins separators for its own thread only.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "rtl/Convert.h"
#include "rtl/DateTimeFormat.h"
#include "rtl/Format.h"
#include "rtl/FormatSettings.h"

using namespace rtl;

namespace {
// A process set to the German conventions for the length of a test.
class GermanProcess : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = FormatSettings;
    FormatSettings.DecimalSeparator = ',';
    FormatSettings.ThousandSeparator = '.';
  }
  void TearDown() override { FormatSettings = saved_; }

 private:
  TFormatSettings saved_;
};
}  // namespace

TEST_F(GermanProcess, ScopeCoversEveryFormattingPathAndRestoresOnExit) {
  {
    TNumberSeparatorScope pin('.');
    EXPECT_EQ(FloatToStr(1.5), "1.5");
    EXPECT_EQ(FormatFloat("#,##0.00", 1234.5), "1,234.50");
    EXPECT_EQ(Format("%.1f|%n", 2.25, 1234.0), "2.3|1,234.00");
    EXPECT_EQ(FloatToStrF(0.5, TFloatFormat::ffFixed, 15, 2), "0.50");
    EXPECT_DOUBLE_EQ(StrToFloat("2.5"), 2.5);
    EXPECT_EQ(FormatDateTime("ss.zzz", TDateTime(0)), "00.000");
    EXPECT_EQ(FormatSettings.DecimalSeparator, ',');  // the process setting is untouched
    {
      TNumberSeparatorScope inner(';', ' ');
      EXPECT_EQ(FormatFloat("#,##0.0", 1234.5), "1 234;5");
    }
    EXPECT_EQ(FloatToStr(1.5), "1.5");  // the outer pin is back
  }
  EXPECT_EQ(FloatToStr(1.5), "1,5");
  EXPECT_EQ(FormatFloat("#,##0.00", 1234.5), "1.234,50");
  EXPECT_DOUBLE_EQ(StrToFloat("2,5"), 2.5);
}

// A thread formatting while another pins "." over and over keeps its own text.
TEST_F(GermanProcess, PinningOnOneThreadNeverChangesAnothersText) {
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0}, samples{0};
  std::thread watcher([&] {
    while (!stop.load()) {
      if (FloatToStr(0.25) != "0,25") ++wrong;
      ++samples;
    }
  });
  int pinnedWrong = 0;
  for (int i = 0; i < 20000 || samples.load() < 1000; ++i) {
    TNumberSeparatorScope pin('.');
    if (FloatToStr(0.25) != "0.25") ++pinnedWrong;
  }
  stop = true;
  watcher.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(pinnedWrong, 0);
}

TEST(NumberSeparatorScope, ANewThreadStartsWithTheProcessSettings) {
  TNumberSeparatorScope pin(',', '.');
  std::string there;
  std::thread([&] { there = FloatToStr(0.5); }).join();
  EXPECT_EQ(there, "0.5");
  EXPECT_EQ(FloatToStr(0.5), "0,5");
}

/*
 * Checks the replaceable UI services behind the free functions. By default a headless
 * implementation records messages, debug lines and terminate requests, and it reports one primary
 * display 1920 wide at scale 1. Installing another implementation routes the same free functions
 * to it, and HeadlessUIServices gives nullptr until the previous services are put back.
 */
#include <gtest/gtest.h>

#include "rtl/UIServices.h"

using namespace rtl;

TEST(UIServices, HeadlessDefaultsRecordWhatWasAsked) {
  auto headless = HeadlessUIServices();
  ASSERT_NE(headless, nullptr);
  // Resetting at both ends clears records left by earlier calls and keeps this test's records from
  // reaching later ones.
  headless->Reset();
  ShowMessage("Cannot find client");
  DebugLog("line one");
  ApplicationTerminate();
  EXPECT_EQ(headless->Messages(), std::vector<std::string>{"Cannot find client"});
  EXPECT_EQ(headless->DebugLines(), std::vector<std::string>{"line one"});
  EXPECT_EQ(headless->TerminateRequests(), 1);
  auto displays = ScreenDisplays();
  ASSERT_EQ(displays.size(), 1u);
  EXPECT_TRUE(displays[0].Primary);
  EXPECT_FLOAT_EQ(displays[0].Bounds.Width(), 1920);
  EXPECT_FLOAT_EQ(displays[0].Scale, 1);
  headless->Reset();
}

TEST(UIServices, ReplacedByTheApplication) {
  struct TFake : TUIServices {
    std::string shown;
    void ShowMessage(const std::string& text) override { shown = text; }
    void DebugLog(const std::string&) override {}
    void Terminate() override {}
    std::vector<TDisplay> Displays() override { return {TDisplay{0, true, {0, 0, 800, 600}, {}, 2}, TDisplay{}}; }
  };
  auto fake = std::make_shared<TFake>();
  // SetUIServices returns the services it replaces, and those are reinstalled at the end so the
  // headless defaults come back.
  auto previous = SetUIServices(fake);
  ShowMessage("hello");
  EXPECT_EQ(fake->shown, "hello");
  EXPECT_EQ(ScreenDisplays().size(), 2u);
  EXPECT_EQ(HeadlessUIServices(), nullptr);
  SetUIServices(previous);
  EXPECT_NE(HeadlessUIServices(), nullptr);
}

#include <gtest/gtest.h>

#include "rtl/Stream.h"

using namespace rtl;

TEST(MemoryStream, WritesAtThePositionAndReadsBack) {
  TMemoryStream s("abcdef");
  EXPECT_EQ(s.Position(), 0);
  s.SetPosition(4);
  s.Write(std::string_view("XYZ"));  // overwrites two bytes, grows by one
  EXPECT_EQ(s.DataString(), "abcdXYZ");
  EXPECT_EQ(s.Position(), 7);
  s.Write(std::string_view("!"));  // appends at the end
  EXPECT_EQ(s.Size(), 8);
  s.SetPosition(100);
  EXPECT_EQ(s.Position(), 8);
  s.SetPosition(-5);
  char buf[4];
  EXPECT_EQ(s.Read(buf, 4), 4u);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  s.SetPosition(6);
  EXPECT_EQ(s.Read(buf, 4), 2u);
  EXPECT_EQ(s.ReadAll(), "abcdXYZ!");  // from the start, whatever the position
  EXPECT_EQ(s.Position(), 8);
  s.Clear();
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.ReadAll(), "");
}

// Serializer options and the property-name utility.

#include <gtest/gtest.h>

#include "client/liblogtest.h"
#include "serializer/json.serializeroptions.h"
#include "serializer/libRTTI.h"
#include "tests/serializer/SerialFixture.h"

namespace wisp {
namespace {

// Turning the list into a vector lets EXPECT_EQ compare order and contents and print both on
// failure.
std::vector<std::string> Lines(const rtl::TStrings& s) { return s.ToVector(); }

TEST(SerializerOptions, Defaults) {
  tSerializeroptions o;
  EXPECT_EQ(Lines(*o.ExProps()), (std::vector<std::string>{"beginscenescount", "canvas"}));
  EXPECT_EQ(Lines(*o.ExClasses()), (std::vector<std::string>{"tapplication", "tcanvas", "tcanvasd2d", "tobservers"}));
  EXPECT_EQ(Lines(*o.ExFields()), (std::vector<std::string>{"m", "v"}));
  EXPECT_TRUE(o.ExRecs()->IsEmpty());
  EXPECT_TRUE(o.Log()->IsEmpty());
  EXPECT_TRUE(o.Unique());
  EXPECT_FALSE(o.IncErrors() || o.IncEx() || o.LogErrors() || o.LogInfo() || o.LevelPublic());
  EXPECT_EQ(o.aObject(), nullptr);
  EXPECT_EQ(o.JS(), "");
}

TEST(SerializerOptions, NameListsIgnoreCaseAndKeepOneEntry) {
  tSerializeroptions o;
  // Lookups ignore case, so "CANVAS" and "M" find the lowercase defaults.
  EXPECT_GE(o.ExProps()->IndexOf("CANVAS"), 0);
  EXPECT_GE(o.ExFields()->IndexOf("M"), 0);
  // "Canvas" repeats "canvas" once case is ignored, and "WIDTH" repeats "Width", so both are
  // dropped and the first spelling stays.
  o.ExProps()->Add("Canvas");
  o.ExProps()->Add("Width");
  o.ExProps()->Add("WIDTH");
  EXPECT_EQ(Lines(*o.ExProps()), (std::vector<std::string>{"beginscenescount", "canvas", "Width"}));
}

TEST(SerializerOptions, IncPAndExAll) {
  tSerializeroptions o;
  // IncP removes a name from ExProps; an absent name leaves the two defaults in place.
  o.IncP("nothing");
  EXPECT_EQ(o.ExProps()->Count(), 2);
  o.IncP("CANVAS");
  EXPECT_EQ(Lines(*o.ExProps()), (std::vector<std::string>{"beginscenescount"}));

  // ExAll and ExAllR take their names from aObject, so with none set they change nothing.
  o.ExAll();
  o.ExAllR();
  EXPECT_EQ(o.ExProps()->Count(), 1);  // no aObject: nothing added

  sfx::TLeaf leaf;
  o.SetaObject(&leaf);
  o.ExAll();
  // ExAll adds the object's own property names after the existing entries.
  EXPECT_EQ(Lines(*o.ExProps()), (std::vector<std::string>{"beginscenescount", "Count", "Name"}));

  sfx::TStyled styled;
  o.SetaObject(&styled);
  // ExAllR also adds dotted names of nested properties, such as Font.Size, beside the top-level
  // ones.
  o.ExAllR();
  EXPECT_GE(o.ExProps()->IndexOf("Font.Size"), 0);
  EXPECT_GE(o.ExProps()->IndexOf("Font"), 0);
}

TEST(SerializerOptions, IsAllowedLogsOnlyWhatItAllows) {
  tSerializeroptions o;
  // ClassLogger gives the test logger attached to o, whose message count shows whether isAlllowed
  // logged.
  tlogtest* logger = ClassLogger(&o);
  logger->SetEnabled(true);
  const auto before = logger->msgcount();
  // An excluded name returns false without a message; an allowed one returns true and logs exactly
  // one.
  EXPECT_FALSE(o.isAlllowed("beginscenescount"));
  EXPECT_EQ(logger->msgcount(), before);
  EXPECT_TRUE(o.isAlllowed("Name"));
  EXPECT_EQ(logger->msgcount(), before + 1);
}

TEST(SerializerOptions, DAppendsToLog) {
  tSerializeroptions o;
  o.d("one");
  o.d("two");
  EXPECT_EQ(Lines(*o.Log()), (std::vector<std::string>{"one", "two"}));
}

TEST(LibRTTI, GetPropsListsEveryPropertyOwnClassFirst) {
  ASSERT_NE(aRTTI, nullptr);
  // A null object and aRTTI itself both give an empty list.
  EXPECT_TRUE(aRTTI->GetProps(nullptr)->IsEmpty());
  EXPECT_TRUE(aRTTI->GetProps(aRTTI)->IsEmpty());
  sfx::TStyled styled;
  // The order is the registration order in RTL_DESCRIBE(TStyled), with the OnChange event
  // included.
  EXPECT_EQ(Lines(*aRTTI->GetProps(&styled)), (std::vector<std::string>{"Title", "Font", "OnChange", "Parent"}));
}

TEST(LibRTTI, GetPropsRWalksTypesAndStopsAtACycle) {
  EXPECT_TRUE(aRTTI->GetPropsR(nullptr)->IsEmpty());
  EXPECT_TRUE(aRTTI->GetPropsR(aRTTI)->IsEmpty());
  sfx::TStyled styled;  // Parent is unset: its type is walked all the same
  tlogtest* logger = ClassLogger(aRTTI);
  logger->SetEnabled(true);
  const auto before = logger->msgcount();
  // Unlike GetProps, the event OnChange is absent here. Parent.Parent is listed but not expanded,
  // which ends the walk of the self-typed property.
  EXPECT_EQ(Lines(*aRTTI->GetPropsR(&styled)),
            (std::vector<std::string>{"Title", "Font", "Font.Family", "Font.Size", "Font.Style", "Parent",
                                      "Parent.Title", "Parent.Font", "Parent.Font.Family", "Parent.Font.Size",
                                      "Parent.Font.Style", "Parent.Parent"}));
  // One "DoType" line per type walked: Font, Parent, Parent.Font.
  EXPECT_EQ(logger->msgcount(), before + 3);
}

TEST(LibRTTI, GetPropVal) {
  sfx::TLeaf leaf;
  leaf.Count = 12;
  // The name matches without regard to case and the value comes back as text; a missing property
  // or a null object gives "".
  EXPECT_EQ(aRTTI->GetPropVal(&leaf, "count"), "12");
  EXPECT_EQ(aRTTI->GetPropVal(&leaf, "missing"), "");
  EXPECT_EQ(aRTTI->GetPropVal(nullptr, "Count"), "");
}

}  // namespace
}  // namespace wisp

// Writing objects: the value forms, what is left out, Unique and cycles, the
// attributes and exclusion lists, and the log lines.

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <limits>

#include "rtl/DateTime.h"
#include "serializer/json.serializer.h"
#include "tests/serializer/SerialFixture.h"

namespace wisp {
namespace {

using namespace sfx;

// Writes at the published-property level in compact form through ObjectToJsonString, which keeps
// bytes outside ASCII as they are. With enumNames false, enumerations come out as ordinals.
std::string Plain(const rtl::TObject* o, bool enumNames = true) {
  TJsonSerializer s(slPublishedProperty, enumNames);
  return s.ObjectToJsonString(o, false);
}

TEST(SerializerWrite, ScalarsAndTheirForms) {
  TScalars o;
  o.Caption = "a/\xC3\xA9";
  o.Colour = TColour::clBlue;
  o.Colours = TColours{TColour::clRed, TColour::clBlue};
  o.Ratio = 2;
  o.Big = -(1LL << 40);
  o.UBig = std::numeric_limits<std::uint64_t>::max();
  o.Small = 200;
  o.Flag = true;
  // The 45 ms come out as ".045" in the ISO text.
  o.Stamp = rtl::EncodeDateTime(2026, 12, 13, 1, 2, 3, 45);
  o.Day = rtl::EncodeDate(2026, 12, 13);
  o.At = 0;  // time-only 0 is still a time
  o.Letter = u'\u00e9';
  // 1 << 40 is 1099511627776, written unquoted like the plain integers.
  o.Var = rtl::Variant(std::int64_t{1} << 40);
  TJsonSerializer s;
  const std::string expected =
      R"({"Caption":"a\/\u00E9","Colour":"clBlue","Colours":"[clRed,clBlue]","Ratio":2.0,)"
      R"("Big":-1099511627776,"UBig":18446744073709551615,"Small":200,"Flag":true,)"
      R"("Stamp":"2026-12-13T01:02:03.045Z","Day":"12\/13\/2026","At":"12:00:00 AM","Letter":"\u00E9",)"
      R"("Var":1099511627776})";
  EXPECT_EQ(s.ObjectToJson(&o, false), expected);
  // After ObjectToJson, O()->JS() holds the same compact text.
  EXPECT_EQ(s.O()->JS(), expected);
  // Plain text keeps what is outside ASCII.
  EXPECT_NE(s.ObjectToJsonString(&o, false).find("\"a\\/\xC3\xA9\""), std::string::npos);
  // Ordinals instead of names.
  EXPECT_NE(Plain(&o, false).find(R"("Colour":2,)"), std::string::npos);
}

// A default TScalars writes its zero date-time and date as null. A default TNode keeps only an
// empty Name, an empty Leaves list, the Spot record and an all-zero Guid.
TEST(SerializerWrite, ZeroDatesAreNullAndEmptyValuesAreLeftOut) {
  TNode n;  // no Leaf, empty Numbers, empty Shades, empty list
  TScalars o;
  const std::string scalars = Plain(&o);
  EXPECT_NE(scalars.find(R"("Stamp":null,"Day":null,"At":"12:00:00 AM")"), std::string::npos);
  EXPECT_NE(scalars.find(R"("Var":"")"), std::string::npos);  // an empty variant is empty text
  EXPECT_EQ(Plain(&n),
            R"({"Name":"","Leaves":[],"Spot":{"X":0,"Tag":""},)"
            R"("Guid":"{00000000-0000-0000-0000-000000000000}"})");
}

// NaN and infinity have no JSON form. With LogErrors the property is dropped and an error line
// naming class and property is logged. With IncErrors it is written as "Serial error" instead.
TEST(SerializerWrite, NumbersThatHaveNoJsonFormAreErrors) {
  TAttrs a;
  a.Broken = std::nan("");
  TJsonSerializer s;
  s.O()->SetLogErrors(true);
  EXPECT_EQ(s.ObjectToJsonString(&a, false).find("Broken"), std::string::npos);
  EXPECT_GE(s.O()->Log()->IndexOf("***ERROR*** TAttrs:  Broken"), 0);
  s.O()->SetIncErrors(true);
  a.Broken = INFINITY;
  EXPECT_NE(s.ObjectToJsonString(&a, false).find(R"("Broken":"Serial error")"), std::string::npos);
}

TEST(SerializerWrite, AttributesAndExclusions) {
  TAttrs a;
  TJsonSerializer s;
  // Hidden: not serializable; Renamed: comment then custom name; Fixed: a
  // static array fails alone; OnChange: an event; CANVAS: excluded by name;
  // Spot.m: excluded field; RefCount: bookkeeping.
  EXPECT_EQ(s.ObjectToJsonString(&a, false),
            R"({"#Comment#->x":"a note","x":2,"Secret":{"Code":1},"Spot":{"X":0,"Tag":""},"Broken":0.0})");
  // IncErrors brings in Fixed as "Serial error". ExRecs "tsecret" turns the TSecret record Secret
  // into null, so the name is matched without regard to letter case. IncP("canvas") brings back
  // the name-excluded CANVAS.
  s.O()->SetIncErrors(true);
  s.O()->ExRecs()->Add("tsecret");
  s.O()->IncP("canvas");
  EXPECT_EQ(s.ObjectToJsonString(&a, false),
            R"({"#Comment#->x":"a note","x":2,"Fixed":"Serial error","CANVAS":3,"Secret":null,)"
            R"("Spot":{"X":0,"Tag":""},"Broken":0.0})");
}

// "TLEAF" in ExClasses drops the Leaf property holding a TLeaf, so class names match regardless of
// letter case.
TEST(SerializerWrite, ExClassesGoesByTheCurrentObjectsClass) {
  TNode n;
  n.SetLeaf(new TLeaf);
  TJsonSerializer s;
  s.O()->ExClasses()->Add("TLEAF");
  EXPECT_EQ(s.ObjectToJsonString(&n, false).find("\"Leaf\""), std::string::npos);
}

// With Unique, the default, an object already written is not written again. Second and the
// self-reference Back are absent, one appears only under First, and two only once in Items.
TEST(SerializerWrite, UniqueWritesAnObjectOnce) {
  TLeaf one, two;
  one.Name = "one";
  two.Name = "two";
  TShared sh;
  sh.First = &one;
  sh.Second = &one;
  sh.Items = {&one, &two, nullptr, &two};
  sh.Back = &sh;
  TJsonSerializer s;
  const std::string once =
      R"({"First":{"Name":"one","Count":0},"Items":[null,{"Name":"two","Count":0},null]})";
  EXPECT_EQ(s.ObjectToJsonString(&sh, false), once);
  EXPECT_EQ(s.ObjectToJsonString(&sh, false), once);  // each call starts afresh

  // Without Unique the shared object is written at each place; the cycle
  // still ends.
  s.O()->SetUnique(false);
  // Without Unique the null entry of Items is dropped, and Back, which points at the root, is
  // still not written.
  EXPECT_EQ(s.ObjectToJsonString(&sh, false),
            R"({"First":{"Name":"one","Count":0},"Second":{"Name":"one","Count":0},)"
            R"("Items":[{"Name":"one","Count":0},{"Name":"two","Count":0},{"Name":"two","Count":0}]})");
}

// A cycle ends either way. Under Unique a back reference is an object met
// again like any other: left out with the information line of 125 capital
// letters A; without Unique the cycle is cut where it closes.
TEST(SerializerWrite, ACycleEndsWithOrWithoutUnique) {
  TShared a, b, self;
  a.Back = &b;
  b.Back = &a;
  self.Back = &self;
  const std::string meetAgain(125, 'A');
  TJsonSerializer s;
  s.O()->SetLogInfo(true);
  // a writes b under Back. b's Back leads to a again, so b comes out empty and exactly one
  // meet-again line is logged.
  EXPECT_EQ(s.ObjectToJsonString(&a, false), R"({"Back":{}})");
  const std::vector<std::string> log = s.O()->Log()->ToVector();
  EXPECT_EQ(std::count(log.begin(), log.end(), meetAgain), 1) << s.O()->Log()->Text();
  s.O()->Log()->Clear();
  // self's Back is self, met again at once, so nothing but braces is written.
  EXPECT_EQ(s.ObjectToJsonString(&self, false), "{}");
  EXPECT_GE(s.O()->Log()->IndexOf(meetAgain), 0);

  s.O()->SetUnique(false);
  s.O()->Log()->Clear();
  // The output is the same, but no meet-again line appears, since the cycle is cut rather than met
  // as a repeat.
  EXPECT_EQ(s.ObjectToJsonString(&a, false), R"({"Back":{}})");
  EXPECT_LT(s.O()->Log()->IndexOf(meetAgain), 0);
}

// A 5000-deep Next chain is cut at some depth: an error line names TNode's Next, and the text that
// was written still parses as JSON.
TEST(SerializerWrite, DeepChainsAreCutNotOverflowed) {
  TNode root;
  TNode* at = &root;
  for (int i = 0; i < 5000; ++i) {
    at->SetNext(new TNode);
    at = at->Next();
  }
  TJsonSerializer s;
  s.O()->SetLogErrors(true);
  const std::string text = s.ObjectToJsonString(&root, false);
  EXPECT_GE(s.O()->Log()->IndexOf("***ERROR*** TNode:  Next"), 0);
  TJSONValue back;
  EXPECT_EQ(ParseJson(text, back), TJsonParseResult::Ok);
}

TEST(SerializerWrite, GenericListIsAnArray) {
  rtl::TObjectList<TLeaf> list;
  list.Add(std::make_unique<TLeaf>());
  list.Items(0)->Name = "a";
  TJsonSerializer s;
  // A TObjectList becomes a JSON array of its items, not an object.
  EXPECT_EQ(s.ObjectToJson(&list, false), R"([{"Name":"a","Count":0}])");
}

TEST(SerializerWrite, IndentedFormOfASmallObject) {
  TNode n;
  n.Name = "n";
  n.SetLeaf(new TLeaf);
  n.Leaf()->Name = "l";
  n.Numbers = {1, 2};
  TJsonSerializer s;
  s.O()->ExProps()->Add("Spot");
  s.O()->ExProps()->Add("Guid");
  // The indented form uses four spaces per level, CRLF line ends and ": " after names. Spot and
  // Guid are excluded so the sample stays small.
  EXPECT_EQ(s.ObjectToJson(&n, true),
            "{\r\n"
            "    \"Name\": \"n\",\r\n"
            "    \"Leaf\": {\r\n"
            "        \"Name\": \"l\",\r\n"
            "        \"Count\": 0\r\n"
            "    },\r\n"
            "    \"Leaves\": [],\r\n"
            "    \"Numbers\": [\r\n"
            "        1,\r\n"
            "        2\r\n"
            "    ]\r\n"
            "}");
  // JS keeps the compact form.
  EXPECT_EQ(s.O()->JS(), R"({"Name":"n","Leaf":{"Name":"l","Count":0},"Leaves":[],"Numbers":[1,2]})");
}

// ValueToJson escapes like ObjectToJson, and ValueToJsonString keeps raw bytes. An empty TValue or
// a null object gives "null", and ObjectToJsonObject(nullptr) gives no tree. A static array
// throws, like Fixed above.
TEST(SerializerWrite, ValuesAndTheNoObjectCase) {
  TJsonSerializer s;
  EXPECT_EQ(s.ValueToJson(rtl::TValue::From(2.0), false), "2.0");
  EXPECT_EQ(s.ValueToJson(rtl::TValue::From(std::string("\xC3\xA9/")), false), R"("\u00E9\/")");
  EXPECT_EQ(s.ValueToJsonString(rtl::TValue::From(std::string("\xC3\xA9")), false), "\"\xC3\xA9\"");
  EXPECT_EQ(s.ValueToJson(rtl::TValue::From(std::vector<int>{1, 2}), true), "[\r\n    1,\r\n    2\r\n]");
  EXPECT_EQ(s.ValueToJson(rtl::TValue(), false), "null");
  EXPECT_EQ(s.ValueToJson(rtl::TValue::From(rtl::Variant(std::numeric_limits<std::uint64_t>::max())), false),
            "18446744073709551615");
  EXPECT_THROW(s.ValueToJson(rtl::TValue::From(std::array<int, 1>{1}), false), EJsonSerializeError);
  EXPECT_EQ(s.ObjectToJson(nullptr, false), "null");
  EXPECT_EQ(s.ObjectToJsonObject(nullptr), nullptr);
  TLeaf leaf;
  auto tree = s.ObjectToJsonObject(&leaf);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ((*tree)["Count"], 0);
}

TEST(SerializerWrite, PublicLevelWritesPublicPropertiesToo) {
  rtl::TStringList list;  // Sorted etc. are public, Count is public too
  TJsonSerializer published(slPublishedProperty, true), pub(slPublicProperty, true);
  // A TStringList has no published properties, so the published level writes {}. The public level
  // adds Sorted and the rest.
  EXPECT_EQ(published.ObjectToJsonString(&list, false), "{}");
  EXPECT_NE(pub.ObjectToJsonString(&list, false).find("\"Sorted\":false"), std::string::npos);
}

TEST(SerializerWrite, LogLinesCarryTheirPrefixes) {
  TNode n;
  n.SetLeaf(new TLeaf);
  TAttrs a;
  TJsonSerializer s;
  s.O()->SetLogInfo(true);
  s.O()->SetLogErrors(true);
  s.O()->ExRecs()->Add("TSecret");
  s.ObjectToJson(&n, false);
  s.ObjectToJson(&a, false);
  const std::vector<std::string> log = s.O()->Log()->ToVector();
  auto has = [&](const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
  };
  // CurTail shows the path to the property: ".Name" at the root, "Leaf.Count" one level down. The
  // excluded and error lines have two spaces after the colon.
  for (const char* line : {"***** Object **** TNode", "**** Checking: Name", "**** CurTail: .Name", "Writing: Name",
                           "***** Object **** TLeaf", "**** CurTail: Leaf.Count", "Record TSpot", "record field X",
                           "ExcludedRecordField:  m", "ExcludedRecord:  TSecret", "***ERROR*** TAttrs:  Fixed"})
    EXPECT_TRUE(has(line)) << line;
  // Nothing but the two switches writes lines.
  TJsonSerializer quiet;
  quiet.ObjectToJson(&n, false);
  // A serializer with neither LogInfo nor LogErrors logs nothing, even for an object that logs
  // with them on.
  EXPECT_TRUE(quiet.O()->Log()->IsEmpty());
}

}  // namespace
}  // namespace wisp

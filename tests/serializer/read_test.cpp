// Reading objects: round trips, the lenient member lookup, the strict value
// conversions and their nested errors, lists, and input that is not an object.

#include <gtest/gtest.h>

#include <limits>

#include "rtl/DateTime.h"
#include "serializer/json.serializer.h"
#include "tests/serializer/SerialFixture.h"

namespace wisp {
namespace {

using namespace sfx;

// Each call builds its own serializer, so option changes in one test never reach another read.
template <class T>
std::unique_ptr<T> Read(const std::string& json) {
  TJsonSerializer s;
  return s.JsonToObject<T>(json);
}

// Only EJsonDeserializeError is caught; any other exception escapes to the test. "(no error)"
// marks a call that returned normally.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EJsonDeserializeError& e) {
    return e.Message();
  }
  return "(no error)";
}

TEST(SerializerRead, ScalarsRoundTrip) {
  TScalars o;
  // The caption mixes a quote, a backslash, a slash, multi-byte UTF-8 (one sequence outside the
  // BMP) and a control byte, so each escape path is exercised.
  o.Caption = "\"q\" \\ / \xC3\xA9 \xF0\x9F\x98\x80 \x01";
  o.Colour = TColour::clGreen;
  o.Colours = TColours{TColour::clBlue};
  o.Ratio = 0.1;
  o.Big = std::numeric_limits<std::int64_t>::min();
  // A double cannot hold this value exactly, so an exact round trip shows the value is kept as an
  // integer.
  o.UBig = std::numeric_limits<std::uint64_t>::max();
  o.Small = 255;
  o.Flag = true;
  o.Stamp = rtl::EncodeDateTime(2026, 12, 13, 1, 2, 3, 45);
  o.Day = rtl::EncodeDate(2026, 2, 3);
  o.At = rtl::EncodeTime(13, 14, 15, 0);
  o.Letter = u'\u00e9';
  // The loop writes once with ObjectToJson and once with ObjectToJsonString, and each text must
  // read back to the same values.
  for (bool escaped : {true, false}) {
    TJsonSerializer s;
    const std::string text = escaped ? s.ObjectToJson(&o, false) : s.ObjectToJsonString(&o, true);
    TScalars back;
    s.JsonToObject(&back, text);
    EXPECT_EQ(back.Caption, o.Caption);
    EXPECT_EQ(back.Colour, o.Colour);
    EXPECT_TRUE(back.Colours == o.Colours);
    EXPECT_EQ(back.Ratio, o.Ratio);
    EXPECT_EQ(back.Big, o.Big);
    EXPECT_EQ(back.UBig, o.UBig);
    EXPECT_EQ(back.Small, o.Small);
    EXPECT_EQ(back.Flag, o.Flag);
    EXPECT_EQ(double(back.Stamp), double(o.Stamp));
    EXPECT_EQ(double(back.Day), double(o.Day));
    // The time is compared with a tolerance, while the date-time and the date must match exactly.
    EXPECT_NEAR(double(back.At), double(o.At), 1e-9);
    EXPECT_EQ(back.Letter, o.Letter);
  }
}

TEST(SerializerRead, MembersMatchIgnoringCaseAndValuesConvertLeniently) {
  // Member names match without regard to case, and enum names also ignore case. "TRUE", "7" and
  // "1.5" convert from strings, a set is read from a comma-separated string, and the unknown
  // member is ignored.
  auto o = Read<TScalars>(R"({"CAPTION":"x","colour":"CLBLUE","flag":"TRUE","small":"7","ratio":"1.5",)"
                          R"("Colours":"clRed,clGreen","unknown":1})");
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->Caption, "x");
  EXPECT_EQ(o->Colour, TColour::clBlue);
  EXPECT_TRUE(o->Flag);
  EXPECT_EQ(o->Small, 7);
  EXPECT_EQ(o->Ratio, 1.5);
  EXPECT_TRUE((o->Colours == TColours{TColour::clRed, TColour::clGreen}));
  // Ordinals work whatever UseEnumNames says; booleans take numbers.
  o = Read<TScalars>(R"({"Colour":1,"Flag":0})");
  // Ordinal 1 is the second enumerator, clGreen, and 0 reads as false.
  EXPECT_EQ(o->Colour, TColour::clGreen);
  EXPECT_FALSE(o->Flag);
  // With UseJsonCaseSense only the exact name counts.
  TJsonSerializer s;
  // With case sensitivity on, "caption" is skipped, so "yes" wins even though its member comes
  // second.
  s.SetUseJsonCaseSense(true);
  TScalars exact;
  s.JsonToObject(&exact, R"({"caption":"no","Caption":"yes"})");
  EXPECT_EQ(exact.Caption, "yes");
}

// A name met twice in one object (or in a nested one) reads from its first
// member, as a lookup by name finds it.
TEST(SerializerRead, TheFirstOfTwoMembersOfOneNameWins) {
  auto o = Read<TScalars>(R"({"Flag":false,"Caption":"a","Flag":true,"Caption":"b"})");
  ASSERT_NE(o, nullptr);
  EXPECT_FALSE(o->Flag);
  EXPECT_EQ(o->Caption, "a");
  // Both Count members sit in one array element, so the list gets a single item with the first
  // value, 1.
  auto n = Read<TNode>(R"({"Leaf":{"Name":"x","Name":"y"},"Leaves":[{"Count":1,"Count":2}],"Name":"n"})");
  ASSERT_NE(n, nullptr);
  ASSERT_NE(n->Leaf(), nullptr);
  EXPECT_EQ(n->Leaf()->Name, "x");
  ASSERT_EQ(n->Leaves()->Count(), 1);
  EXPECT_EQ(n->Leaves()->Items(0)->Count, 1);
  EXPECT_EQ(n->Name, "n");
}

TEST(SerializerRead, NullsAndQuotes) {
  TScalars o;
  // Stamp and Day are preset so the test can show that null leaves them unchanged. null and "NULL"
  // are both taken as null for dates, but a string property receives the text "null".
  o.Stamp = 5;
  o.Day = 6;
  TJsonSerializer s;
  s.JsonToObject(&o, R"({"Stamp":null,"Day":"NULL","Caption":null})");
  EXPECT_EQ(double(o.Stamp), 5);
  EXPECT_EQ(double(o.Day), 6);
  EXPECT_EQ(o.Caption, "null");
  s.JsonToObject(&o, R"({"Caption":"\"quoted\""})");
  EXPECT_EQ(o.Caption, "\"quoted\"");
  // A time property does not accept null and throws instead.
  EXPECT_NE(ErrorOf([&] { s.JsonToObject(&o, R"({"At":null})"); }), "(no error)");
}

TEST(SerializerRead, ValuesThatDoNotConvertFail) {
  struct Case {
    const char* json;
    const char* error;
  };
  // Each case holds only the inner message; the loop adds the object prefix. 5.0 fails even though
  // it is whole, 256 exceeds Byte, and 3 is past the three enumerators.
  const Case cases[] = {
      {R"({"Small":5.0})", R"(Deserialize error type "TScalars.Byte" : '5.0' is not a valid integer value)"},
      {R"({"Small":256})", R"(Deserialize error type "TScalars.Byte" : Value 256 is out of range for Byte)"},
      {R"({"Colour":"clPink"})", R"(Deserialize error type "TScalars.TColour" : 'clPink' is not a value of TColour)"},
      {R"({"Colour":3})", R"(Deserialize error type "TScalars.TColour" : Value 3 is out of range for TColour)"},
      {R"({"Letter":"ab"})", R"(Deserialize error type "TScalars.Char" : 'ab' is not a single character)"},
  };
  for (const Case& c : cases) {
    TScalars o;
    TJsonSerializer s;
    EXPECT_EQ(ErrorOf([&] { s.JsonToObject(&o, c.json); }),
              std::string("Deserialize error for object \"TScalars\" : ") + c.error);
    // Even in the Colour cases the failed conversion leaves the default clRed, so no partial value
    // is stored.
    EXPECT_EQ(o.Colour, TColour::clRed);
  }
}

TEST(SerializerRead, NestedErrorNamesClassObjectAndType) {
  // Each nesting level wraps the message again: class TNode, object TNode, object TLeaf, then the
  // type as owner.TypeName.
  EXPECT_EQ(ErrorOf([] { Read<TNode>(R"({"Name":"n","Leaf":{"Count":"x"}})"); }),
            "Deserialize error class \"TNode\" : Deserialize error for object \"TNode\" : "
            "Deserialize error for object \"TLeaf\" : Deserialize error type \"TLeaf.Integer\" : "
            "'x' is not a valid integer value");
}

TEST(SerializerRead, TreeRoundTrip) {
  TNode n;
  n.Name = "root";
  n.SetLeaf(new TLeaf);
  n.Leaf()->Name = "leaf";
  n.Leaves()->Add(std::make_unique<TLeaf>());
  n.Leaves()->Items(0)->Count = 3;
  n.Spot = {4, "t", 9};
  rtl::TryStringToGUID("{01234567-89AB-CDEF-0123-456789ABCDEF}", n.Guid);
  n.Numbers = {1, -2};
  n.Shades = {TColour::clBlue, TColour::clRed};
  n.SetNext(new TNode);
  n.Next()->Name = "next";
  TJsonSerializer s;
  // The template overload creates the TNode itself and returns it owned.
  const std::string text = s.ObjectToJson(&n, false);
  std::unique_ptr<TNode> back = s.JsonToObject<TNode>(text);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Name, "root");
  ASSERT_NE(back->Leaf(), nullptr);
  EXPECT_EQ(back->Leaf()->Name, "leaf");
  ASSERT_EQ(back->Leaves()->Count(), 1);
  EXPECT_EQ(back->Leaves()->Items(0)->Count, 3);
  EXPECT_EQ(back->Spot.X, 4);
  EXPECT_EQ(back->Spot.m, 7);  // excluded field: not written, default kept
  EXPECT_TRUE(back->Guid == n.Guid);
  EXPECT_EQ(back->Numbers, n.Numbers);
  EXPECT_EQ(back->Shades, n.Shades);
  ASSERT_NE(back->Next(), nullptr);
  EXPECT_EQ(back->Next()->Name, "next");
}

TEST(SerializerRead, ObjectPropertiesAndLists) {
  // An unset object property gets an instance even without a member.
  auto n = Read<TNode>(R"({"Name":"x"})");
  ASSERT_NE(n->Leaf(), nullptr);
  // Next is created too, although the JSON has no member for it.
  ASSERT_NE(n->Next(), nullptr);
  EXPECT_EQ(n->Next()->Next(), nullptr);  // made, not filled: no member for it

  TNode keep;
  keep.Leaves()->Add(std::make_unique<TLeaf>());
  TJsonSerializer s;
  s.JsonToObject(&keep, R"({"Leaves":[]})");
  EXPECT_EQ(keep.Leaves()->Count(), 1);  // an empty array keeps the items
  s.JsonToObject(&keep, R"({"leaves":[{"Name":"no"}]})");
  EXPECT_EQ(keep.Leaves()->Count(), 1);  // the list's member must be spelled exactly
  EXPECT_EQ(keep.Leaves()->Items(0)->Name, "");
  // Four entries give two items, "a" at 0 and "b" at 1. The earlier item is gone, so a non-empty
  // array replaces the list's contents.
  s.JsonToObject(&keep, R"({"Leaves":[null,{"Name":"a"},{},{"Name":"b"}]})");
  ASSERT_EQ(keep.Leaves()->Count(), 2);  // null and {} are no items
  EXPECT_EQ(keep.Leaves()->Items(1)->Name, "b");

  rtl::TObjectList<TLeaf> list;
  // A list target is filled from a top-level array.
  s.JsonToObject(&list, R"([{"Name":"top"}])");
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0)->Name, "top");
  // An object whose List member is not an array is rejected, with the list's class in the prefix.
  EXPECT_EQ(ErrorOf([&] { s.JsonToObject(&list, R"({"List":5})"); }),
            R"(Deserialize error for object "TObjectList<sfx.TLeaf>" : Not valid value for "List" List)");
}

TEST(SerializerRead, RecordsAndArrays) {
  TNode n;
  n.Spot = {1, "keep", 2};
  TJsonSerializer s;
  // A null record fails the read (a GUID's too) ...
  EXPECT_EQ(ErrorOf([&] { s.JsonToObject(&n, R"({"Spot":null})"); }),
            R"(Deserialize error for object "TNode" : Deserialize error type "TNode.TSpot" : Not a JSON object)");
  EXPECT_EQ(ErrorOf([&] { s.JsonToObject(&n, R"({"Guid":null})"); }),
            R"(Deserialize error for object "TNode" : Deserialize error type "TNode.TGUID" : )"
            R"('null' is not a valid GUID)");
  // ... unless the writer leaves that record type out so: ExRecs.
  s.O()->ExRecs()->Add("TSpot");
  s.O()->ExRecs()->Add("TGUID");
  // With TSpot and TGUID in ExRecs, their nulls are skipped and Spot keeps "keep". A null array
  // for Numbers is accepted as well.
  s.JsonToObject(&n, R"({"Spot":null,"Guid":null,"Numbers":null})");
  EXPECT_EQ(n.Spot.Tag, "keep");
  s.O()->ExRecs()->Clear();
  // Record fields match without regard to case ("tag", "M"), the absent X keeps 1, and the enum
  // array mixes names, ordinals and case.
  s.JsonToObject(&n, R"({"Spot":{"tag":"new","M":5},"Shades":["clBlue",0,"CLGREEN"]})");
  EXPECT_EQ(n.Spot.Tag, "new");
  EXPECT_EQ(n.Spot.X, 1);
  EXPECT_EQ(n.Spot.m, 5);  // ExFields are not consulted when reading
  EXPECT_EQ(n.Shades, (std::vector<TColour>{TColour::clBlue, TColour::clRed, TColour::clGreen}));
  // A number where a record is expected, and an unparsable GUID string, both throw.
  EXPECT_NE(ErrorOf([&] { s.JsonToObject(&n, R"({"Spot":5})"); }), "(no error)");
  EXPECT_NE(ErrorOf([&] { s.JsonToObject(&n, R"({"Guid":"nope"})"); }), "(no error)");
}

TEST(SerializerRead, PlainListsAndXArraysRoundTrip) {
  TCounts c;
  c.Counts()->Add(3);
  c.Counts()->Add(4);
  c.Extra.fArray = {7, 8};
  c.Extra.Other = 9;
  TJsonSerializer s;
  const std::string text = s.ObjectToJson(&c, false);
  EXPECT_EQ(text, R"({"Counts":[3,4],"Extra":[7,8]})");  // an X-array is its elements
  TCounts back;
  back.Extra.Other = 1;
  // Other is preset to 1 and survives, because reading an X-array sets only its elements.
  s.JsonToObject(&back, text);
  EXPECT_EQ(back.Counts()->List(), (std::vector<int>{3, 4}));
  EXPECT_EQ(back.Extra.fArray, (std::vector<int>{7, 8}));
  EXPECT_EQ(back.Extra.Other, 1);
}

TEST(SerializerRead, AttributesWhenReading) {
  TAttrs a;
  TJsonSerializer s;
  // Hidden is read although it is not serializable. Renamed takes 30 from "x" and ignores its own
  // name. The comment member is ignored, CANVAS is blocked by the default ExProps, and RefCount
  // stays unchanged.
  s.JsonToObject(&a, R"({"Hidden":10,"Renamed":20,"x":30,"#Comment#->x":"c","CANVAS":40,"RefCount":50})");
  EXPECT_EQ(a.Hidden, 10);   // not serializable, but read
  EXPECT_EQ(a.Renamed, 30);  // read from its custom name
  EXPECT_EQ(a.Canvas, 3);    // excluded
  EXPECT_EQ(a.RefCount, 4);  // bookkeeping
}

TEST(SerializerRead, TextThatIsNotAnObject) {
  TJsonSerializer s;
  // The class overload returns nullptr for unparsable text and for {}, but throws for any other
  // non-object value. The object overload instead throws on "not json".
  EXPECT_EQ(s.JsonToObject(TLeaf::StaticClass(), "not json"), nullptr);
  EXPECT_EQ(s.JsonToObject(TLeaf::StaticClass(), "{}"), nullptr);
  for (const char* text : {"[1]", "5", "\"x\"", "null"})
    EXPECT_EQ(ErrorOf([&] { s.JsonToObject(TLeaf::StaticClass(), text); }), "Not a valid Json") << text;
  TLeaf leaf;
  for (const char* text : {"not json", "5", "\"x\""})
    EXPECT_EQ(ErrorOf([&] { s.JsonToObject(&leaf, text); }), "Not a valid Json") << text;
  // A null target throws before the text is looked at.
  EXPECT_EQ(ErrorOf([&] { s.JsonToObject(static_cast<rtl::TObject*>(nullptr), "{}"); }), "Object param cannot be null!");
  // An array parses, so this failure comes from the object reader and carries its prefix.
  EXPECT_EQ(ErrorOf([&] { s.JsonToObject(&leaf, "[1]"); }),
            R"(Deserialize error for object "TLeaf" : Not a valid Json)");
  // Nesting beyond the cap is refused, not walked.
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  // Nesting this deep is refused at parse time with the same message as malformed text.
  EXPECT_EQ(ErrorOf([&] { s.JsonToObject(&leaf, deep); }), "Not a valid Json");
  std::string chain;
  // 600 nested Next objects also exceed the cap, so the whole text is refused rather than read in
  // part.
  for (int i = 0; i < 600; ++i) chain += R"({"Next":)";
  chain += "{}" + std::string(600, '}');
  EXPECT_EQ(ErrorOf([&] { s.JsonToObject(TNode::StaticClass(), chain); }), "Not a valid Json");
}

}  // namespace
}  // namespace wisp

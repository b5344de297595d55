/*
 * Drives the JSON persistence engine over the fixture classes, both through XPersistence's static
 * save and load calls and its Kw variants, and through XWriter and XReader directly. Every writer
 * and reader reads shared globals: the class key, the root object, the IO reference and the
 * exclude list. SetUp sets these to known values, and TearDown repeats that for the next test.
 * Reading is mostly lenient: a member or element that can't be taken is logged as "SET FAIL" or
 * "FAIL" through the reader's onlog, and the rest of the document is still read. A missing class
 * key and ReadArray raise instead. TLogSink collects the log lines for the checks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include <unistd.h>

#include "rtl/Files.h"
#include "rtl/FormatSettings.h"
#include "rtl/Stream.h"
#include "tests/xjson/PersistFixture.h"
#include "tests/xjson/XJsonKit.h"
#include "xlib/xJson/lib/x.Persistence.Reader.h"
#include "xlib/xJson/lib/x.Persistence.Writer.h"
#include "xlib/xJson/lib/x.Persistence.h"

namespace wisp::test {
namespace {

using namespace persist;

// Collects the log lines of a writer or reader.
class TLogSink : public rtl::TObject {
 public:
  void Line(const std::string& s) { lines.push_back(s); }
  std::vector<std::string> lines;
  // Matches by prefix, so a check can name the member without the reason text that follows it.
  bool Has(const std::string& prefix) const {
    for (const std::string& l : lines)
      if (l.starts_with(prefix)) return true;
    return false;
  }
};

class Persistence : public testing::Test {
 protected:
  void SetUp() override {
    RegisterFixtureClasses();
    ClassTypeKey = "$type";
    GlobalRootObject = nullptr;
    GlobalIOReference = nullptr;
    GlobalExcludeProperties.clear();
  }
  // SetUp does not touch OnGlobalWriteProperty or GlobalExcludeComponents, so the tests that set
  // the write hook clear it themselves.
  void TearDown() override { SetUp(); }

  static std::string Save(rtl::TObject* o) {
    rtl::TMemoryStream s;
    XPersistence::SaveSettingsToStream(o, s);
    return s.DataString();
  }
  // Reads json into o with a reader whose log lines go to `log`.
  static void Load(rtl::TObject* o, const std::string& json, TLogSink* log = nullptr) {
    rtl::TMemoryStream s(json);
    XReader r(s);
    if (log) {
      r.SetLog(true);
      r.onlog = XLogEvent(log, &TLogSink::Line);
    }
    // Read runs with '.' for decimals and ',' as the other separator, whatever the caller's
    // settings are; the previous separators return when the scope ends.
    rtl::TNumberSeparatorScope separators('.', ',');
    r.Read(o);
  }

  // These values match kSampleJson member for member.
  static void FillSample(TSample& s) {
    s.Caption = "Hi";
    s.Child()->Value = 5;
    s.Count = 2;
    s.Enabled = true;
    s.Kind = kdOne;
    s.Lines()->Add("x");
    s.Lines()->Add("y");
    s.Ratio = 0.5;
    s.Tint = 0xFF102030;
  }
};

// Members come out in name order. kdOne is written as its ordinal 1, Tint 0xFF102030 as "#102030"
// without its alpha, and OnClick as null because no root object is set.
constexpr const char* kSampleJson =
    R"({"$type":"TSample","Caption":"Hi","Child":{"$type":"TChild","Value":5},)"
    R"("Count":2,"Enabled":true,"Kind":1,"Lines":["x","y"],"OnClick":null,"Ratio":0.5,)"
    R"("Tint":"#102030"})";

TEST_F(Persistence, TheSampleByteForByteAndBack) {
  TSample sample;
  FillSample(sample);
  EXPECT_EQ(Save(&sample), kSampleJson);

  TSample back;
  rtl::TMemoryStream s(kSampleJson);
  XPersistence::LoadSettingsFromStream(&back, s);
  EXPECT_EQ(back.Caption, "Hi");
  EXPECT_EQ(back.Child()->Value, 5);
  EXPECT_EQ(back.Count, 2);
  EXPECT_TRUE(back.Enabled);
  EXPECT_EQ(back.Kind, kdOne);
  EXPECT_EQ(back.Lines()->Count(), 2);
  EXPECT_EQ(back.Lines()->Strings(1), "y");
  EXPECT_EQ(back.Ratio, 0.5);
  EXPECT_EQ(static_cast<std::uint32_t>(back.Tint), 0xFF102030u);  // alpha FF
  // Saving the loaded object gives the same bytes, so nothing is lost in either direction.
  EXPECT_EQ(Save(&back), kSampleJson);

  // A new instance by the class name.
  rtl::TMemoryStream again(kSampleJson);
  XReader r(again);
  // Given a base class, Read makes the object named by "$type", which must inherit from that base,
  // and hands back ownership of it.
  std::unique_ptr<rtl::TObject> made = r.Read(rtl::TPersistent::StaticClass());
  ASSERT_TRUE(made);
  EXPECT_EQ(made->ClassName(), "TSample");
  EXPECT_EQ(static_cast<TSample*>(made.get())->Child()->Value, 5);
}

TEST_F(Persistence, WithoutAClassKey) {
  // With an empty class key no "$type" member is written or demanded, and unknown members are
  // skipped, nested ones included.
  ClassTypeKey.clear();
  TNote c;
  c.Value = 2;
  EXPECT_EQ(Save(&c), R"({"Name":"","Value":2})");
  TNote back;
  Load(&back, R"({"Value":3,"Unknown":{"deep":[1,{"x":2}]},"Name":"n"})");
  EXPECT_EQ(back.Value, 3);
  EXPECT_EQ(back.Name, "n");
  ClassTypeKey = "$type";
  // Once the key is set again, a document that lacks it raises.
  EXPECT_EQ(Raised<EXReaderException>([&] { Load(&back, R"({"Value":3})"); }),
            "\"$type\" property not found in Object descriptor.");
}

TEST_F(Persistence, ColoursKeepTheir32Bits) {
  // Zero is written "gcNull". Any other colour is written as six hex digits without its alpha, so
  // 0x80FF0000 becomes "#FF0000" and reads back as 0xFFFF0000, with an alpha of FF.
  struct Case {
    std::uint32_t tint;
    const char* text;
  } cases[] = {{0, "gcNull"}, {0x80FF0000, "#FF0000"}, {0xFF0000FF, "#0000FF"}};
  for (const Case& c : cases) {
    TSample s;
    s.Tint = c.tint;
    EXPECT_NE(Save(&s).find(std::string("\"Tint\":\"") + c.text + "\""), std::string::npos) << c.text;
  }
  TSample s;
  Load(&s, R"({"$type":"TSample","Tint":"#FF0000"})");
  EXPECT_EQ(static_cast<std::uint32_t>(s.Tint), 0xFFFF0000u);
  TScalars sc;
  // TColor is read the same way, so "#ABCDEF" comes back as 0xFFABCDEF. Cardinal takes its full
  // 32-bit maximum.
  Load(&sc, R"({"$type":"TScalars","Shade":"#ABCDEF","Cardinal":4294967295})");
  EXPECT_EQ(static_cast<std::uint32_t>(static_cast<std::int32_t>(sc.Shade)), 0xFFABCDEFu);
  EXPECT_EQ(sc.Cardinal, 4294967295u);
  // Text without "#", with five or seven digits, or with non-hex digits is refused. Tint keeps the
  // 0xFFFF0000 from the load above, and the failure is logged.
  for (const char* bad : {"red", "#12345", "#1234567", "#GG0000", "FF0000"}) {
    TLogSink log;
    Load(&s, std::string(R"({"$type":"TSample","Tint":")") + bad + R"(","Count":9})", &log);
    EXPECT_EQ(static_cast<std::uint32_t>(s.Tint), 0xFFFF0000u) << bad;
    EXPECT_TRUE(log.Has("SET FAIL Tint (")) << bad;
    EXPECT_EQ(s.Count, 9) << bad;  // the next member is read
  }
}

// Kind 7 lies outside TKind's three ordinals, so it is logged and Kind stays kdNone.
TEST_F(Persistence, OrdinalsOutsideTheirTypeAreRefused) {
  TScalars sc;
  sc.Kinds = TKinds{kdTwo};
  TSample s;
  TLogSink log;
  Load(&s, R"({"$type":"TSample","Kind":7,"Count":1})", &log);
  EXPECT_EQ(s.Kind, kdNone);
  EXPECT_TRUE(log.Has("SET FAIL Kind ("));
  EXPECT_EQ(s.Count, 1);
  // A set is written as a bit mask by ordinal: {kdTwo} is 1 << 2 = 4, and 3 reads back as {kdNone,
  // kdOne}.
  EXPECT_NE(Save(&sc).find(R"("Kinds":4)"), std::string::npos);
  Load(&sc, R"({"$type":"TScalars","Kinds":3,"Letter":"z"})");
  EXPECT_TRUE(sc.Kinds.Contains(kdNone) && sc.Kinds.Contains(kdOne) && !sc.Kinds.Contains(kdTwo));
  EXPECT_EQ(sc.Letter, 'z');
  // 8 is bit 3, which names no member, so Kinds keeps its last value. -1 is refused for the
  // unsigned Cardinal, which stays 0.
  Load(&sc, R"({"$type":"TScalars","Kinds":8,"Cardinal":-1})", &log);
  EXPECT_EQ(sc.Kinds, (TKinds{kdNone, kdOne}));
  EXPECT_EQ(sc.Cardinal, 0u);
  EXPECT_TRUE(log.Has("SET FAIL Kinds (") && log.Has("SET FAIL Cardinal ("));
}

TEST_F(Persistence, FontSizeCarriesIsFMX) {
  TScalars sc;
  const std::string json = Save(&sc);
  // When the font is written, its Size is followed by "IsFMX":true.
  EXPECT_NE(json.find(R"("Size":12,"IsFMX":true,"Style")"), std::string::npos) << json;
  // A size of 12 read with IsFMX false comes back as 16; read with IsFMX true, it is kept as 12.
  Load(&sc, R"({"$type":"TScalars","Font":{"$type":"TFont","Size":12,"IsFMX":false}})");
  EXPECT_DOUBLE_EQ(sc.Font()->Size(), 16);
  Load(&sc, R"({"$type":"TScalars","Font":{"$type":"TFont","Size":12,"IsFMX":true}})");
  EXPECT_DOUBLE_EQ(sc.Font()->Size(), 12);
}

TEST_F(Persistence, EventsByTheRootObjectsMethodNames) {
  TSample root;
  TSample s;
  s.OnClick = rtl::TNotifyEvent(&root, &TSample::Clicked);
  // An event is written as the name of a method of the root object; with GlobalRootObject unset,
  // it is written as null.
  EXPECT_NE(Save(&s).find(R"("OnClick":null)"), std::string::npos);  // no root object
  GlobalRootObject = &root;
  EXPECT_NE(Save(&s).find(R"("OnClick":"Clicked")"), std::string::npos);

  TSample back;
  // The name is looked up on the root object, and the event then targets that root. An unknown
  // name leaves the event unassigned.
  Load(&back, R"({"$type":"TSample","OnClick":"Clicked"})");
  EXPECT_TRUE(back.OnClick.Assigned());
  EXPECT_EQ(back.OnClick.Data(), &root);
  Load(&back, R"({"$type":"TSample","OnClick":"Nothing"})");
  EXPECT_FALSE(back.OnClick.Assigned());
  {
    auto gone = std::make_unique<TSample>();
    GlobalRootObject = gone.get();
  }
  EXPECT_EQ(GlobalRootObject.Get(), nullptr);  // never dangles
  // With the root gone, reading an event name is logged as a failure, and the next member is still
  // read.
  TLogSink log;
  Load(&back, R"({"$type":"TSample","OnClick":"Clicked","Count":3})", &log);
  EXPECT_FALSE(back.OnClick.Assigned());
  EXPECT_TRUE(log.Has("SET FAIL OnClick ("));
  EXPECT_EQ(back.Count, 3);
}

TEST_F(Persistence, AFailedNestedMemberLeavesTheParentUntouched) {
  TSample s;
  TLogSink log;
  s.Child()->Value = 4;
  // Each bad member fails on its own. The child's Value "abc" is refused, so Child keeps 4, and
  // its unknown "Other" is skipped. A Lines array holding non-strings fails as a whole, and a
  // Ratio given as an object is skipped with all its nesting. Caption, which comes after these, is
  // still read.
  Load(&s,
       R"({"$type":"TSample","Child":{"$type":"TChild","Value":"abc","Other":1},"Count":7,)"
       R"("Lines":[1,{"no":2}],"Ratio":{"deep":[1,{"x":[]}]},"Caption":"after"})",
       &log);
  EXPECT_TRUE(log.Has("SET FAIL Value ("));
  EXPECT_EQ(s.Child()->Value, 4);
  EXPECT_EQ(s.Count, 7);
  EXPECT_TRUE(log.Has("SET FAIL Ratio ("));
  EXPECT_TRUE(log.Has("FAIL Lines ("));
  EXPECT_EQ(s.Caption, "after");
}

TEST_F(Persistence, ContainersRoundTrip) {
  THolder h;
  // Each round adds one child to the object list and one TItem to the collection, so both end up
  // holding three.
  for (int i = 0; i < 3; ++i) {
    auto c = std::make_unique<TChild>();
    c->Value = i;
    h.Items()->Add(std::move(c));
    static_cast<TItem*>(h.Rows()->Add())->Label = "row" + std::to_string(i);
  }
  h.Names()->Add("a\"b");
  h.Values()->Add(1.5);
  h.Numbers()->Add(-4);
  // The keys carry a quote, a backslash, a tab and UTF-8 bytes, so escaping is checked both ways.
  for (const char* key : {"plain", "quote\" back\\ tab\t", "Z\xC3\xBCrich"}) {
    auto c = std::make_unique<TNote>();
    c->Name = key;
    h.Map()->Add(key, c.release());
  }
  // The element paths while writing.
  std::vector<std::string> paths;
  class TPaths : public rtl::TObject {
   public:
    std::vector<std::string>* out;
    // Only properties named Value are recorded, with the full path the writer holds at that
    // moment.
    void Note(rtl::TObject*, const std::string& n, rtl::TTypeKind, XJSONWriter* w, bool&) {
      if (n == "Value") out->push_back(w->fFullName);
    }
  } note;
  note.out = &paths;
  rtl::TMemoryStream s;
  {
    // The writer lives in its own block so that it has finished before the stream is read.
    XWriter w(s);
    w.OnCustomWriteProperty = XWriterCustomWritePropertyEvent(&note, &TPaths::Note);
    // Dictionary entries are visited as Z…, plain, quote, not in the order their keys were added.
    w.Write(&h);
  }
  // List elements by index; dictionary values (inside their key objects) by key.
  EXPECT_EQ(paths, (std::vector<std::string>{"root.Items.Item0", "root.Items.Item1",
                                             "root.Items.Item2", "root.Z\xC3\xBCrich", "root.plain",
                                             "root.quote\" back\\ tab\t"}));
  THolder back;
  Load(&back, s.DataString());
  ASSERT_EQ(back.Items()->Count(), 3);
  EXPECT_EQ(back.Items()->Items(2)->Value, 2);
  ASSERT_EQ(back.Rows()->Count(), 3);
  // The collection makes its items as TItem, the class it was built with.
  EXPECT_EQ(back.Rows()->Items(1)->ClassName(), "TItem");
  EXPECT_EQ(static_cast<TItem*>(back.Rows()->Items(1))->Label, "row1");
  EXPECT_EQ(back.Names()->Items(0), "a\"b");
  EXPECT_EQ(back.Values()->Items(0), 1.5);
  EXPECT_EQ(back.Numbers()->Items(0), -4);
  ASSERT_EQ(back.Map()->Count(), 3);
  for (const char* key : {"plain", "quote\" back\\ tab\t", "Z\xC3\xBCrich"})
    EXPECT_EQ(back.Map()->Items(key)->Name, key) << key;
}

// A collection that makes its own items.
class TIORows : public rtl::TCollection, public IXCollectionIO {
 public:
  TIORows() : rtl::TCollection(TItem::StaticClass()) {}
  rtl::TCollectionItem* AddItem(rtl::TObject*) override {
    ++made;
    return Add();
  }
  int made = 0;
};

TEST_F(Persistence, ACollectionMayMakeItsItems) {
  TIORows rows;
  // A null element causes no AddItem call, so three elements give two items.
  Load(&rows, R"([{"$type":"TItem","Label":"a"},null,{"$type":"TItem","Label":"b"}])");
  EXPECT_EQ(rows.made, 2);
  ASSERT_EQ(rows.Count(), 2);
  EXPECT_EQ(static_cast<TItem*>(rows.Items(1))->Label, "b");
}

TEST_F(Persistence, FilesAreWrittenWholeAndReadBack) {
  // The process id in the name keeps concurrent runs from sharing a file.
  const std::string file = testing::TempDir() + "wisp-persist-" + std::to_string(::getpid()) + ".json";
  TChild c;
  c.Value = 9;
  XPersistence::SaveSettingsToFile(&c, file);
  TChild back;
  XPersistence::LoadSettingsFromFile(&back, file);
  EXPECT_EQ(back.Value, 9);
  rtl::DeleteFile(file);
  // Once the file is gone, loading raises EFileError rather than logging.
  EXPECT_THROW(XPersistence::LoadSettingsFromFile(&back, file), rtl::EFileError);
}

TEST_F(Persistence, ContainerElementsThatCannotBeTakenAreSkipped) {
  THolder h;
  // A null list entry is written as null.
  h.Items()->Add(nullptr);
  auto c = std::make_unique<TChild>();
  c->Value = 1;
  h.Items()->Add(std::move(c));
  EXPECT_NE(Save(&h).find(R"("Items":[null,{"$type":"TChild","Value":1}])"),
            std::string::npos);
  THolder back;
  TLogSink log;
  // A null entry is skipped without a log line. A TSample (not a TChild), the unknown TNowhere and
  // the string "x" are each logged and skipped. The names list drops its null, and the map takes
  // neither an entry whose value is null nor a null entry.
  Load(&back,
       R"({"$type":"THolder","Items":[null,{"$type":"TSample"},{"$type":"TNowhere"},"x",)"
       R"({"$type":"TChild","Value":4}],"Names":["a",null,"b"],"Map":[{"k":null},null]})",
       &log);
  ASSERT_EQ(back.Items()->Count(), 1);  // the wrong class, the unknown one and "x" are not taken
  EXPECT_EQ(back.Items()->Items(0)->Value, 4);
  EXPECT_EQ(back.Names()->Count(), 2);
  EXPECT_EQ(back.Map()->Count(), 0);
  EXPECT_FALSE(log.Has("FAIL element of TNote in TObjectDictionary"));  // a null value is skipped
  EXPECT_TRUE(log.Has("FAIL element of TChild in TObjectList<persist.TChild> (Type \"TSample\" "
                      "does not inherit from TChild)"));
  EXPECT_TRUE(log.Has("FAIL element of TChild in TObjectList<persist.TChild> (Type \"TNowhere\" not found)"));
}

TEST_F(Persistence, UnsupportedGenericListsRaiseAClearError) {
  TWide w;
  w.Big()->Add(1);
  // Saving raises, and the message names the list's type.
  EXPECT_EQ(Raised<EXWriterException>([&] { Save(&w); }),
            "Generic list TList<System.Int64> of Int64 is not supported");
  TLogSink log;
  // Reading the same member only logs the failure and moves on.
  Load(&w, R"({"$type":"TWide","Big":[1,2]})", &log);
  EXPECT_TRUE(log.Has("FAIL Big (Generic list TList<System.Int64> of Int64 is not supported)"));
}

TEST_F(Persistence, BitmapsAndTheirHeaders) {
  TScalars sc;
  sc.Picture()->SetSize(2, 1);
  sc.Picture()->SetPixel(1, 0, 0xFF00FF00);
  const std::string json = Save(&sc);
  TScalars back;
  Load(&back, json);
  // A 2 by 1 bitmap with one pixel set survives a save and a load unchanged.
  EXPECT_TRUE(*back.Picture() == *sc.Picture());
  TLogSink log;
  // A header claiming 65535 x 65535 pixels with none behind it.
  Load(&back, R"({"$type":"TScalars","Picture":"57424D50FFFF0000FFFF0000"})", &log);
  // The failed read leaves the picture as it was, still 2 pixels wide.
  EXPECT_TRUE(log.Has("FAIL Picture (Bitmap data does not agree with its header)"));
  EXPECT_EQ(back.Picture()->Width(), 2);
}

TEST_F(Persistence, ModesPathsAndWildcards) {
  TSample s;
  FillSample(s);
  XPersistence p;
  rtl::TMemoryStream one;
  // Mode 1 leaves out the listed paths, so Child is written with only its class key; events are
  // left out too, as the log's third line reports.
  auto log1 = p.KwSaveSettingsToStream(&s, 1, {"root.Child.Value"}, true, false, false, false, one);
  EXPECT_NE(one.DataString().find(R"("Child":{"$type":"TChild"})"), std::string::npos)
      << one.DataString();
  EXPECT_EQ(one.DataString().find("OnClick"), std::string::npos);  // events excluded
  ASSERT_GE(log1->Count(), 3);
  EXPECT_EQ(log1->Strings(0), "MODE 1 (Kw Ex Mode)");
  EXPECT_EQ(log1->Strings(1), "Exclude Components FALSE");
  EXPECT_EQ(log1->Strings(2), "Exclude Events TRUE");

  rtl::TMemoryStream two;
  // Mode 2 writes only the listed paths, and "root.Child*" takes Child and everything under it.
  // proplist records each path written, together with the object it belongs to.
  auto log2 = p.KwSaveSettingsToStream(&s, 2, {"root.Caption", "root.Child*"}, true, false, false,
                                       false, two);
  EXPECT_EQ(two.DataString(),
            R"({"$type":"TSample","Caption":"Hi","Child":{"$type":"TChild","Value":5}})");
  std::vector<std::string> props;
  for (int i = 0; i < p.proplist()->Count(); ++i) props.push_back(p.proplist()->Strings(i));
  EXPECT_EQ(props, (std::vector<std::string>{"root.Caption", "root.Child", "root.Child.Value"}));
  EXPECT_EQ(p.proplist()->Objects(0), &s);
  // The same XPersistence keeps its log between calls, so the second call's log starts with the
  // first call's lines.
  EXPECT_GT(log2->Count(), log1->Count());  // the second log holds the first's lines too
  EXPECT_EQ(log2->Strings(0), "MODE 1 (Kw Ex Mode)");

  TSample back;
  rtl::TMemoryStream in(kSampleJson);
  XPersistence reader;
  // Loading in mode 2 sets only the listed Count; Caption keeps its empty default.
  auto log3 = reader.KwLoadSettingsFromStream(&back, 2, {"root.Count"}, true, true, false, false, in);
  EXPECT_EQ(back.Count, 2);
  EXPECT_EQ(back.Caption, "");
  EXPECT_EQ(log3->Strings(0), "MODE 2 (Kw Inc Mode)");
}

TEST_F(Persistence, ChopIndexTakesOnlyAWholeItemSegment) {
  // A segment is cut only when it is "Item" followed by digits. "Item3" goes, "ItemX" stays, and a
  // final "Item12" goes along with the dot before it.
  EXPECT_EQ(XPropertyFilter::ChopIndex("root.Items.Item3.Name"), "root.Items.Name");
  EXPECT_EQ(XPropertyFilter::ChopIndex("root.Items.Name"), "root.Items.Name");
  EXPECT_EQ(XPropertyFilter::ChopIndex("root.Item12"), "root");
  EXPECT_EQ(XPropertyFilter::ChopIndex("root.ItemX.Item2.A"), "root.ItemX.A");
  EXPECT_TRUE(XPropertyFilter::InList({"root.A"}, "ROOT.a"));
  EXPECT_FALSE(XPropertyFilter::InList({"root.Acute"}, "root.acute"));
}

TEST_F(Persistence, SeparatorsArePinnedAndPutBack) {
  rtl::TDecimalSeparatorScope comma(',');
  TSample s;
  FillSample(s);
  // With ',' as the caller's decimal separator, the save still writes 0.5, and ',' is in force
  // again afterwards.
  EXPECT_NE(Save(&s).find(R"("Ratio":0.5)"), std::string::npos);
  EXPECT_EQ(rtl::CurrentFormatSettings().DecimalSeparator, ',');

  // A save that raises still delivers what it wrote and puts "," back.
  TWide w;
  w.Big()->Add(1);
  rtl::TMemoryStream out;
  char inside = 0;
  class TSpy : public rtl::TObject {
   public:
    char* seen;
    void Note(rtl::TObject*, const std::string&, rtl::TTypeKind, XJSONWriter*, bool&) {
      *seen = rtl::CurrentFormatSettings().DecimalSeparator;
    }
  } spy;
  spy.seen = &inside;
  // SetUp does not reset this global hook, so the test clears it once the save has raised.
  OnGlobalWriteProperty = XWriterCustomWritePropertyEvent(&spy, &TSpy::Note);
  EXPECT_THROW(XPersistence::SaveSettingsToStream(&w, out), EXWriterException);
  OnGlobalWriteProperty = nullptr;
  // The hook saw '.', the separator the save pins while it writes.
  EXPECT_EQ(inside, '.');
  EXPECT_EQ(rtl::CurrentFormatSettings().DecimalSeparator, ',');
  EXPECT_EQ(out.DataString(), R"({"$type":"TWide")");  // the name waits for its value

  TSample back;
  rtl::TMemoryStream in(kSampleJson);
  XPersistence::LoadSettingsFromStream(&back, in);
  EXPECT_EQ(back.Ratio, 0.5);
  // Loading likewise reads 0.5 under ',' and leaves ',' in place.
  EXPECT_EQ(rtl::CurrentFormatSettings().DecimalSeparator, ',');
}

TEST_F(Persistence, SavesAppendAndLoadsRewind) {
  TChild c;
  c.Value = 1;
  rtl::TMemoryStream s("prefix");
  // A save writes at the stream's current position, after "prefix".
  s.SetPosition(s.Size());
  XPersistence::SaveSettingsToStream(&c, s);
  EXPECT_EQ(s.DataString(), R"(prefix{"$type":"TChild","Value":1})");
  rtl::TMemoryStream json(R"({"$type":"TChild","Value":6})");
  // A load reads from the start of the stream, whatever its position.
  json.SetPosition(5);
  XPersistence::LoadSettingsFromStream(&c, json);
  EXPECT_EQ(c.Value, 6);
}

TEST_F(Persistence, GlobalHooksAndTheExcludeList) {
  TNote c;
  class THide : public rtl::TObject {
   public:
    void Hide(rtl::TObject*, const std::string& n, rtl::TTypeKind, XJSONWriter*, bool& may) {
      // Clearing may for Name keeps that member out of the output.
      may = n != "Name";
    }
  } hide;
  OnGlobalWriteProperty = XWriterCustomWritePropertyEvent(&hide, &THide::Hide);
  EXPECT_EQ(Save(&c), R"({"$type":"TNote","Value":0})");
  OnGlobalWriteProperty = nullptr;
  // The exclude list matches "Value" even though it is written in lower case.
  GlobalExcludeProperties = {"value"};
  EXPECT_EQ(Save(&c), R"({"$type":"TNote","Name":""})");
}

TEST_F(Persistence, ClassificationAndCreation) {
  using P = XPersistence;
  rtl::TClass ints = rtl::generics::TList<std::int32_t>::StaticClass();
  rtl::TClass items = rtl::generics::TObjectList<TChild>::StaticClass();
  // IsGenericList checks the element type name; an empty name accepts either kind of list.
  EXPECT_TRUE(P::IsGenericList(ints, "Integer"));
  EXPECT_FALSE(P::IsGenericList(ints, "String"));
  EXPECT_TRUE(P::IsGenericList(ints, ""));
  EXPECT_FALSE(P::IsGenericList(items, "String"));
  EXPECT_TRUE(P::IsGenericList(items, ""));
  EXPECT_TRUE(P::IsGenericDictionary(rtl::generics::TObjectDictionary<std::string, TChild*>::StaticClass()));
  EXPECT_TRUE(P::IsCollection(rtl::TCollection::StaticClass()));
  EXPECT_TRUE(P::IsComponent(rtl::TComponent::StaticClass()));
  EXPECT_TRUE(P::IsBitmap(rtl::TBitmap::StaticClass()));
  EXPECT_TRUE(P::IsStrings(rtl::TStringList::StaticClass()));
  EXPECT_FALSE(P::IsList(nullptr));
  // IsColor compares the type name with its letter case.
  EXPECT_TRUE(P::IsColor("TAlphaColor") && !P::IsColor("talphacolor"));

  TSample s;
  const rtl::TPropertyInfo* child = TSample::StaticClass()->GetProperty("Child");
  // Neither the read-only Child nor Count counts as assignable.
  EXPECT_FALSE(P::IsAssignableProperty(&s, child));
  EXPECT_FALSE(P::IsAssignableProperty(&s, TSample::StaticClass()->GetProperty("Count")));

  EXPECT_EQ(Raised<EXReaderException>([] { P::CreateObject("TNowhere", nullptr); }),
            "Type \"TNowhere\" not found");
  EXPECT_EQ(Raised<EXReaderException>([] { P::CreateObject("TChild", TSample::StaticClass()); }),
            "Type \"TChild\" does not inherit from TSample");
  // TList is registered so that it is found, and it is then refused as unsupported.
  rtl::RegisterClass(rtl::TList::StaticClass());
  EXPECT_EQ(Raised<EXReaderException>([] { P::CreateObject("TList", nullptr); }),
            "Type \"TList\" not supported");
  // CreateObject accepts a class that inherits from the given base.
  EXPECT_EQ(P::CreateObject("TChild", rtl::TPersistent::StaticClass())->ClassName(), "TChild");
}

// Only a new writer starts without excluded components; a reader leaves
// the setting to whoever set it.
TEST_F(Persistence, OnlyWritersResetExcludedComponents) {
  GlobalExcludeComponents = true;
  rtl::TMemoryStream s("{}");
  XReader r(s);
  // Building a reader leaves the flag as it was set; building a writer clears it.
  EXPECT_TRUE(GlobalExcludeComponents);
  rtl::TMemoryStream out;
  XWriter w(out);
  EXPECT_FALSE(GlobalExcludeComponents);
}

TEST_F(Persistence, ClassesAreMadeByTheConstructorOfTheirKind) {
  // Classes whose only constructor takes an owner or a collection are made with a null owner or
  // collection.
  auto part = XPersistence::CreateObject("TPart", rtl::TComponent::StaticClass());
  ASSERT_EQ(part->ClassName(), "TPart");
  EXPECT_EQ(static_cast<TPart*>(part.get())->Owner(), nullptr);
  auto row = XPersistence::CreateObject("TRow", nullptr);
  ASSERT_EQ(row->ClassName(), "TRow");
  EXPECT_EQ(static_cast<TRow*>(row.get())->Collection(), nullptr);

  // And so they can be read as elements.
  rtl::TCollection rows(TRow::StaticClass());
  Load(&rows, R"([{"$type":"TRow","Label":"a"},{"$type":"TRow","Label":"b"}])");
  ASSERT_EQ(rows.Count(), 2);
  EXPECT_EQ(static_cast<TRow*>(rows.Items(1))->Label, "b");
  rtl::TMemoryStream doc(R"({"Parts":[{"$type":"TPart","Size":3}]})");
  XReader r(doc);
  // ReadArray finds the named array member and returns the objects it made.
  auto parts = r.ReadArray("Parts");
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(static_cast<TPart*>(parts[0].get())->Size, 3);
}

// A collection gains an item only for an element read whole.
TEST_F(Persistence, AFailedElementLeavesNoBlankItem) {
  THolder h;
  TLogSink log;
  // The number 5 and the unknown class are logged and skipped without leaving an empty item, so
  // the two good rows keep their places.
  Load(&h,
       R"({"$type":"THolder","Rows":[{"$type":"TItem","Label":"a"},5,{"$type":"TNowhere"},)"
       R"({"$type":"TItem","Label":"c"}]})",
       &log);
  ASSERT_EQ(h.Rows()->Count(), 2);
  EXPECT_EQ(static_cast<TItem*>(h.Rows()->Items(0))->Label, "a");
  EXPECT_EQ(static_cast<TItem*>(h.Rows()->Items(1))->Label, "c");
  EXPECT_TRUE(log.Has("FAIL element of TItem in TCollection (Type \"TNowhere\" not found)"));
}

// ReadArray gives all the objects or raises what the element raised;
// containers inside an object stay lenient (see above).
TEST_F(Persistence, ReadArrayRaisesForAnElementThatFails) {
  auto read = [](const std::string& json) {
    rtl::TMemoryStream s(json);
    XReader r(s);
    return r.ReadArray("List");
  };
  // Other members are skipped, null elements are dropped, and the elements may be of different
  // classes.
  auto good = read(R"({"Other":[1],"List":[{"$type":"TChild","Value":1},null,{"$type":"TNote","Value":2}]})");
  ASSERT_EQ(good.size(), 2u);
  EXPECT_EQ(good[1]->ClassName(), "TNote");
  EXPECT_EQ(Raised<EXReaderException>([&] {
              // The first element that fails raises, and its message is what ReadArray raises.
              read(R"({"List":[{"$type":"TChild"},{"$type":"TNowhere"},{"$type":"TChild"}]})");
            }),
            "Type \"TNowhere\" not found");
  // An element without the class key raises.
  EXPECT_EQ(Raised<EXReaderException>([&] { read(R"({"List":[{"Value":1}]})"); }),
            "\"$type\" property not found in Object descriptor.");
  // A bare number raises the JSON reader's own state exception instead.
  EXPECT_THROW(read(R"({"List":[5]})"), XJSONReader::EInvalidStateException);
}

// The reader names each property it decides on first, whenever it logs,
// also where the detail lines are left out.
TEST_F(Persistence, ReaderLogsEveryPropertyItDecidesOn) {
  auto lines = [](std::int32_t mode, bool onlyExcluded) {
    TSample s;
    TLogSink log;
    rtl::TMemoryStream in(kSampleJson);
    XReader r(in);
    r.SetLog(true);
    r.onlog = XLogEvent(&log, &TLogSink::Line);
    r.SetMode(mode);
    r.SetExcludeEvents(true);
    // With mode 2 and only root.Count included, every other property is excluded.
    r.SetIncProps({"root.Count"});
    // With onlyExcluded set, detail lines follow only the excluded properties.
    r.SetLogOnlyExcluded(onlyExcluded);
    r.Read(&s);
    return log.lines;
  };
  auto has = [](const std::vector<std::string>& v, const std::string& l) {
    return std::find(v.begin(), v.end(), l) != v.end();
  };
  std::vector<std::string> inc = lines(2, true);
  EXPECT_TRUE(has(inc, "PROPP: root.Count"));  // included, its details left out
  EXPECT_FALSE(has(inc, "Full Name: \"root.Count\""));
  auto caption = std::find(inc.begin(), inc.end(), "PROPP: root.Caption");
  ASSERT_NE(caption, inc.end());
  ASSERT_NE(caption + 1, inc.end());
  EXPECT_EQ(caption[1], "Full Name: \"root.Caption\"");  // excluded: details follow
  std::vector<std::string> ex = lines(1, false);
  EXPECT_TRUE(has(ex, "PROPP: root.OnClick"));  // an excluded event, event logging off
  EXPECT_FALSE(has(ex, "Full Name: \"root.OnClick\""));
}

}  // namespace
}  // namespace wisp::test

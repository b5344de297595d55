// Annotated JSON: parsing passes, info objects, writing back, rendering and
// escape decoding.

#include <gmock/gmock.h>

#include <string>

#include "jsonfiles/x.ajo.h"
#include "rtl/Classes.h"
#include "tests/client/ClientFixture.h"

namespace wisp::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;

std::unique_ptr<TJSONValue> Doc(const std::string& text) {
  // Wraps the parsed text in a unique_ptr because tAJO::parse takes the pointer over; after the
  // call it is null, as FailedOrderLeavesTheDocumentWithItsInfo checks.
  return std::make_unique<TJSONValue>(TJSONValue::parse(text));
}

// Member names in order, comma separated.
std::string Names(const TJSONValue& jo) {
  std::string names;
  // A comma goes before each key except the first, so {"b":1,"a":2} yields "b,a" and an empty
  // object yields "".
  for (auto it = jo.begin(); it != jo.end(); ++it) names += (names.empty() ? "" : ",") + it.key();
  return names;
}

// Nested(2) is "[[]]": arrays only, with no object in them for the processor to handle.
std::string Nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// Objects and arrays in turn, levels containers in all: {"l": [{"l": [...]}]}.
std::string Alternating(int levels) {
  std::string open, close;
  for (int i = 0; i < levels; ++i) {
    open += i % 2 ? "[" : "{\"l\": ";
    close += i % 2 ? "]" : "}";
  }
  // The closers are appended outermost first and then reversed. Alternating(3) builds open {"l":
  // [{"l":  and close }]}, which gives {"l": [{"l": 0}]}.
  return open + "0" + std::string(close.rbegin(), close.rend());
}

// Doubles integers; registered as "ajo.test.double" from init.
class TDoubler : public tAJC {
 public:
  // Setting the name is what registers the converter, so GetAJC finds it by that name.
  void init() override { Setname("ajo.test.double"); }
  // Works only on integers: 2 becomes 4.
  TJSONValue Convert(const TJSONValue& jv) override { return jv.get<int>() * 2; }
};

class AjoTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    CloudLog::SetLogLevel(TgoLogLevel::Info);
  }

  TAJInfo* Parse(const std::string& text, bool noinfo = false) {
    auto doc = Doc(text);
    // The processor takes the document and keeps the returned info object; the test never frees
    // either one.
    return ajo.parse(doc, noinfo);
  }

  // A new processor for each test; the info objects it holds are freed with it, as
  // InfoObjectsBelongToTheProcessor shows.
  tAJO ajo;
};

TEST_F(AjoTest, OrderAnnotationMovesMemberAndIsRecorded) {
  // The annotation moves price to position 0, is removed from the document and ends up in Props
  // under its full key.
  TAJInfo* info = Parse(R"({"name": "tea", "price": 3, "$price-order": 0})");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(Names(*info->jv()), "price,name");
  EXPECT_THAT(info->Props(), ElementsAre(Pair("$price-order", "0")));
  EXPECT_EQ(ajo.joInfo(info->jv()), info);
}

TEST_F(AjoTest, SeveralOrdersApplyInTheirMemberOrder) {
  // c goes to the front first, then a to position 2 of c,b,d.
  TAJInfo* info = Parse(R"({"a": 1, "b": 2, "c": 3, "d": 4, "$c-order": 0, "$a-order": "2"})");
  // The string "2" counts as a position just as the number 0 does.
  EXPECT_EQ(Names(*info->jv()), "c,b,a,d");
  // A position at the very end is allowed.
  info = Parse(R"({"a": 1, "b": 2, "$a-order": 2})");
  // Trace: taking a out of a,b,$a-order leaves b,$a-order, position 2 is the end, and once the
  // annotation goes the order is b,a.
  EXPECT_EQ(Names(*info->jv()), "b,a");
  // An order for a member that is not there changes nothing.
  info = Parse(R"({"a": 1, "$zz-order": 0})");
  EXPECT_EQ(Names(*info->jv()), "a");
}

TEST_F(AjoTest, DocumentWithoutAnnotationsIsKeptAsIs) {
  // "$plain" has no dash and so is no annotation: the parsed document equals the text unchanged.
  const std::string text = R"({"b": [1, {"x": null}], "a": {"$plain": true, "c": "d"}})";
  TAJInfo* info = Parse(text);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(*info->jv(), TJSONValue::parse(text));
  EXPECT_TRUE(info->Props().empty());
}

TEST_F(AjoTest, AnnotationKeysAndFields) {
  const struct {
    std::string name, kind, field;
  } cases[] = {
      {"$price-dtype", "dtype", "price"},
      {"$highlight-hl", "hl", "highlight"},  // the kind text inside the field
      {"$a-b-c", "b-c", "a"},
      {"$x-", "", "x"},
      {"$plain", "", ""},
      {"price", "", ""},
      {"x$-y", "", ""},
      {"", "", ""},
  };
  // The split falls at the first dash after the "$": "$a-b-c" has field a and kind b-c. A name
  // that does not start with "$", or has no dash, yields empty kind and field.
  for (const auto& c : cases) {
    EXPECT_EQ(ajo.isProp(c.name), c.kind) << c.name;
    EXPECT_EQ(ajo.propField(c.name), c.field) << c.name;
  }

  TAJInfo* info = Parse(R"({"highlight": 1, "$highlight-hl": 2, "$plain": 3})");
  // The annotation member goes and "$plain" stays, because only names with a field and a dash
  // count.
  EXPECT_EQ(Names(*info->jv()), "highlight,$plain");
  EXPECT_EQ(info->getHL("highlight"), 2);
}

TEST_F(AjoTest, DtypeConvertsTheFieldWhateverItsLetterCase) {
  auto doubler = rtl::Create<TDoubler>();
  ASSERT_EQ(ajo.GetAJC("ajo.test.double"), doubler.get());

  TAJInfo* info = Parse(
      R"({"Price": 2, "$Price-dtype": "ajo.test.double", "qty": 5, "$QTY-dtype": "ajo.test.double",
          "n": 7, "$n-dtype": "no.such.converter"})");
  EXPECT_EQ(*info->jv(), TJSONValue::parse(R"({"Price": 4, "qty": 10, "n": 7})"));
  EXPECT_EQ(info->Prop("n", "dtype"), "no.such.converter");
  EXPECT_EQ(info->Prop("QTY", "dtype"), "ajo.test.double");
}

TEST_F(AjoTest, ConverterRegistry) {
  auto first = rtl::Create<TDoubler>();
  {
    auto second = rtl::Create<TDoubler>();
    // The converter created last answers for a name; once it is freed, the lookup does not fall
    // back to the earlier one.
    EXPECT_EQ(ajo.GetAJC("ajo.test.double"), second.get());  // the later one
  }
  // A freed converter is never handed out.
  EXPECT_EQ(ajo.GetAJC("ajo.test.double"), nullptr);
  // Renaming registers the converter under the new name; tAJC's own Convert gives back its input.
  first->Setname("ajo.test.renamed");
  EXPECT_EQ(ajo.GetAJC("ajo.test.renamed"), first.get());
  tAJC base;
  EXPECT_EQ(base.Convert(TJSONValue("same")), TJSONValue("same"));
}

TEST_F(AjoTest, NestedObjectsAndArrayElementsAreProcessed) {
  // Annotations inside nested objects and inside objects in the top array are processed; the
  // object in the inner array keeps "$e-hl". "$obj-note", whose value is an object, is removed but
  // not recorded. Props is one flat list, here in key order.
  const std::string text = R"({
    "top": 1, "$top-hl": 1,
    "inner": {"a": 1, "b": 2, "$b-order": 0, "$b-note": "x"},
    "list": [{"c": 1, "d": 2, "$d-order": 0}, 5, "s", [{"e": 1, "$e-hl": 3}]],
    "$obj-note": {"removed": true}
  })";
  TAJInfo* info = Parse(text);
  const TJSONValue& jv = *info->jv();
  EXPECT_EQ(Names(jv), "top,inner,list");
  EXPECT_EQ(Names(jv["inner"]), "b,a");
  EXPECT_EQ(Names(jv["list"][0]), "d,c");
  EXPECT_EQ(jv["list"][1], 5);
  // An array inside an array is no object: left alone.
  EXPECT_EQ(jv["list"][3][0].size(), 2u);
  EXPECT_THAT(info->Props(), ElementsAre(Pair("$b-note", "x"), Pair("$b-order", "0"),
                                         Pair("$d-order", "0"), Pair("$top-hl", "1")));

  // With noinfo only the top-level object's annotations go unrecorded.
  info = Parse(text, true);
  // Without the top-level records, "$top-hl" is still taken out of the document.
  EXPECT_EQ(Names(*info->jv()), "top,inner,list");
  EXPECT_THAT(info->Props(), ElementsAre(Pair("$b-note", "x"), Pair("$b-order", "0"),
                                         Pair("$d-order", "0")));

  // An array document: its objects are processed and recorded.
  info = Parse(R"([{"a": 1, "$a-hl": 2}, 3])", true);
  EXPECT_EQ(*info->jv(), TJSONValue::parse(R"([{"a": 1}, 3])"));
  EXPECT_EQ(info->getHL("a"), 2);
}

TEST_F(AjoTest, FailedOrderLeavesTheDocumentWithItsInfo) {
  // Positions count the annotation members, which are still there when
  // orders apply: three members here, so 3 is past the end.
  const struct {
    std::string text, order, message;
  } cases[] = {
      {R"({"a": 1, "b": 2, "$a-order": 3})", "3", "List index out of bounds (3)"},
      {R"({"a": 1, "$a-order": -1})", "-1", "List index out of bounds (-1)"},
      {R"({"a": 1, "$a-order": "first"})", "first", "'first' is not a valid integer value"},
  };
  for (const auto& c : cases) {
    auto doc = Doc(c.text);
    const TJSONValue* raw = doc.get();
    try {
      ajo.parse(doc);
      ADD_FAILURE() << c.text;
    } catch (const rtl::Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    // The document belongs to the processor even when parsing throws, so the caller's pointer is
    // null and the info object can still be found by address.
    EXPECT_EQ(doc, nullptr);
    TAJInfo* info = ajo.joInfo(raw);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Prop("a", "order"), c.order);  // recorded before it failed
    sent.Clear();
    // Release frees the info object; the one "AJINFO DESTROY!" line shows it went, because sent
    // was cleared just before.
    ajo.Release(raw);
    EXPECT_EQ(ajo.joInfo(raw), nullptr);
    EXPECT_THAT(sent.Messages(), ElementsAre("AJINFO DESTROY!"));
  }
}

TEST_F(AjoTest, InfoObjectsBelongToTheProcessor) {
  {
    tAJO own;
    auto doc = Doc(R"({"a": 1, "$a-hl": 1})");
    // The null document gets no info object, so two are kept; both are destroyed when own goes out
    // of scope.
    own.parse(doc);
    auto plain = Doc("[1, 2]");
    own.parse(plain);
    auto none = std::unique_ptr<TJSONValue>();
    EXPECT_EQ(own.parse(none), nullptr);
    EXPECT_EQ(own.infoList().size(), 2u);
    sent.Clear();
  }
  EXPECT_THAT(sent.Messages(), ElementsAre("AJINFO DESTROY!", "AJINFO DESTROY!"));

  // A released document's place is never answered with its old annotations.
  TAJInfo* first = Parse(R"({"a": 1, "$a-hl": 1})");
  const TJSONValue* raw = first->jv();
  ajo.Release(raw);
  // The new document may reuse the released one's address, so the empty Props shows that no stale
  // record was found there.
  TAJInfo* second = Parse(R"({"a": 1})");
  EXPECT_TRUE(second->Props().empty());
  EXPECT_EQ(ajo.joInfo(second->jv()), second);

  ASSERT_NE(AJO, nullptr);
  ASSERT_NE(AJCRegistry, nullptr);
}

// A document the processor does not keep yet gets its info object when it
// is processed: the info object takes the document over, and a part given
// by reference is processed where it stands.
TEST_F(AjoTest, ProcessingADocumentWithoutInfoGivesItOne) {
  TJSONValue doc = TJSONValue::parse(R"({"name": "n", "price": 1, "$price-order": 0, "sub": {"$x-hl": 2}})");
  // Given a document it does not yet keep, the processor takes over its contents (doc is null
  // afterwards), moves price to the front and records the annotations of nested objects too.
  TAJInfo* info = ajo.ProcessObject(doc, doc, false);
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(doc.is_null());
  EXPECT_EQ(Names(*info->jv()), "price,name,sub");
  EXPECT_EQ(Names((*info->jv())["sub"]), "");
  EXPECT_EQ(info->Prop("price", "order"), "0");
  EXPECT_EQ(info->Prop("x", "hl"), "2");
  EXPECT_EQ(ajo.joInfo(info->jv()), info);
  // Once kept, the same info object answers.
  TJSONValue& kept = *info->jv();
  kept["more"] = TJSONValue::parse(R"({"y": 1, "$y-hl": 3})");
  // For a document it already keeps, the processor processes the part where it stands and returns
  // the same info object.
  EXPECT_EQ(ajo.ProcessObject(kept, kept["more"], false), info);
  EXPECT_EQ(info->getHL("y"), 3);

  TJSONValue list = TJSONValue::parse(R"({"rows": [{"a": 1, "$a-hl": 1}]})");
  TJSONValue& rows = list["rows"];
  // ProcessArray processes rows inside list, and list then belongs to a new second info object.
  TAJInfo* listInfo = ajo.ProcessArray(list, rows);
  ASSERT_NE(listInfo, nullptr);
  EXPECT_EQ(listInfo->jv()->dump(), R"({"rows":[{"a":1}]})");
  EXPECT_EQ(listInfo->Prop("a", "hl"), "1");
  EXPECT_EQ(ajo.infoList().size(), 2u);
}

TEST_F(AjoTest, JoInfoFromText) {
  // Text given to joInfo is parsed but not processed: the annotation stays a member and nothing is
  // recorded.
  TAJInfo* info = ajo.joInfo(std::string(R"({"a": 1, "$a-hl": 1})"));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(Names(*info->jv()), "a,$a-hl");  // not processed
  EXPECT_TRUE(info->Props().empty());

  sent.Clear();
  // Text that will not parse gives null, one Error line carrying "joinfo = ", and no new info
  // object.
  EXPECT_EQ(ajo.joInfo(std::string("{nope")), nullptr);
  ASSERT_EQ(sent.Lines().size(), 1u);
  EXPECT_THAT(sent.Lines()[0].Msg, HasSubstr("joinfo = "));
  EXPECT_EQ(sent.Lines()[0].Level, "Error");
  EXPECT_EQ(ajo.infoList().size(), 1u);
}

TEST_F(AjoTest, HighlightAnnotations) {
  auto doc = Doc("{}");
  TAJInfo& info = *ajo.joInfo(doc);
  // A missing hl reads as -1. hltop records hl 1 along with the order, hl1 replaces an earlier hl,
  // and an empty field gives the key "$-hl".
  EXPECT_EQ(info.getHL("x"), -1);
  EXPECT_FALSE(info.isHL("x"));
  info.hl2("x");
  EXPECT_EQ(info.getHL("x"), 2);
  EXPECT_TRUE(info.isHL("x"));
  info.hltop("y", 3);
  info.hl3("z");
  info.hl1("z");  // replaces
  info.AddProp("w", "hl", "high");
  info.AddProp("", "hl", "1");
  info.dtype("v", "conv");
  EXPECT_THAT(info.Props(),
              ElementsAre(Pair("$-hl", "1"), Pair("$v-dtype", "conv"), Pair("$w-hl", "high"),
                          Pair("$x-hl", "2"), Pair("$y-hl", "1"), Pair("$y-order", "3"),
                          Pair("$z-hl", "1")));
  // A non-numeric hl value makes isHL true while getHL still gives -1.
  EXPECT_EQ(info.getHL("w"), -1);
  EXPECT_TRUE(info.isHL("w"));
  EXPECT_EQ(info.getHL(""), -1);
  EXPECT_EQ(info.Prop("y", "order"), "3");
  EXPECT_EQ(info.Prop("y", "dtype"), "");
}

TEST_F(AjoTest, PrepareWritesAnnotationsBack) {
  TAJInfo* info = Parse(
      R"({"a": 1, "$a-hl": 2, "$b-order": 0, "b": 2, "list": [{"c": 1}, 4, [{"d": 1}]]})");
  info->jv()->operator[]("$a-hl") = 99;  // replaced, not doubled
  // prepare writes the recorded annotations back as strings after the members, replacing any
  // member of the same name. The object in the list gets all of them, not only its own; the object
  // inside the nested array gets none.
  info->prepare();
  EXPECT_TRUE(info->prepared());
  const TJSONValue& jv = *info->jv();
  EXPECT_EQ(Names(jv), "b,a,list,$a-hl,$b-order");
  EXPECT_EQ(jv["$a-hl"], "2");
  EXPECT_EQ(jv["$b-order"], "0");
  EXPECT_EQ(Names(jv["list"][0]), "c,$a-hl,$b-order");
  EXPECT_EQ(jv["list"][1], 4);
  EXPECT_EQ(jv["list"][2][0].size(), 1u);

  // Written back, the annotations parse to the same document and records.
  auto again = std::make_unique<TJSONValue>(jv);
  // Parsing the prepared document again gives the same member order and the same records.
  TAJInfo* reparsed = ajo.parse(again);
  EXPECT_EQ(Names(*reparsed->jv()), "b,a,list");
  EXPECT_EQ(reparsed->Props(), info->Props());

  // An array document: every object element gets them.
  TAJInfo* array = Parse(R"([{"a": 1, "$a-hl": 1}, {"b": 2}, 3])");
  array->prepare();
  EXPECT_EQ(*array->jv(),
            TJSONValue::parse(R"([{"a": 1, "$a-hl": "1"}, {"b": 2, "$a-hl": "1"}, 3])"));
}

TEST_F(AjoTest, ArraytoList) {
  // Each element is keyed by its id value, with numbers turned into text, loses its id member, and
  // is recorded with hl 1 and order 0.
  TAJInfo* info = ajo.ArraytoList(R"([{"id": "tea", "p": 3}, {"p": 4, "id": 7}])", "id");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(*info->jv(), TJSONValue::parse(R"({"tea": {"p": 3}, "7": {"p": 4}})"));
  EXPECT_THAT(info->Props(), ElementsAre(Pair("$7-hl", "1"), Pair("$7-order", "0"),
                                         Pair("$tea-hl", "1"), Pair("$tea-order", "0")));
  EXPECT_EQ(ajo.joInfo(info->jv()), info);

  const size_t kept = ajo.infoList().size();
  // A non-array, a non-object element, an element with no id and text that will not parse each
  // give null and one "ArraytoList = " report, and keep no info object.
  for (const char* bad : {R"({"id": 1})", R"([{"id": 1}, 2])", R"([{"id": 1}, {"x": 2}])", "["}) {
    sent.Clear();
    EXPECT_EQ(ajo.ArraytoList(bad, "id"), nullptr) << bad;
    ASSERT_EQ(sent.Lines().size(), 1u) << bad;
    EXPECT_THAT(sent.Lines()[0].Msg, HasSubstr("ArraytoList = ")) << bad;
  }
  EXPECT_EQ(ajo.infoList().size(), kept);
}

TEST_F(AjoTest, RenderedText) {
  auto doc = Doc(R"({"a": "line\nnext\ttab \"q\" \\ é", "b": [1, {}], "c": []})");
  TAJInfo& info = *ajo.joInfo(doc);
  // By default the text uses CRLF line breaks, an indent of two spaces, and removes escapes: the
  // \n inside the string becomes a real CRLF.
  EXPECT_EQ(info.jvString(),
            "{\r\n  \"a\": \"line\r\nnext\ttab \"q\" \\ é\",\r\n  \"b\": [\r\n    1,\r\n"
            "    {}\r\n  ],\r\n  \"c\": []\r\n}");
  info.StringOptions()->SetRemoveEsc(false);
  info.StringOptions()->Setindent(1);
  // With escapes kept and an indent of one, string contents come out JSON-escaped.
  EXPECT_EQ(info.jvString(),
            "{\r\n \"a\": \"line\\nnext\\ttab \\\"q\\\" \\\\ é\",\r\n \"b\": [\r\n  1,\r\n"
            "  {}\r\n ],\r\n \"c\": []\r\n}");
}

TEST_F(AjoTest, NestingIsCapped) {
  // At the cap everything works.
  auto atCap = Doc(Alternating(AJMaxDepth));
  // Exactly AJMaxDepth containers still parse, prepare and render with no report.
  TAJInfo* ok = ajo.parse(atCap);
  ok->AddProp("a", "hl", "1");
  sent.Clear();
  ok->prepare();
  EXPECT_NE(ok->jvString(), "");
  EXPECT_TRUE(sent.Lines().empty());

  // Past it parsing raises, and prepare and rendering report and go on.
  auto over = Doc(Alternating(AJMaxDepth + 1));
  const TJSONValue* raw = over.get();
  // One level more throws, yet the info object stays. prepare still marks it prepared, rendering
  // gives "", and each step logs one of the three lines checked below.
  EXPECT_THROW(ajo.parse(over), EAJOError);
  TAJInfo* info = ajo.joInfo(raw);
  ASSERT_NE(info, nullptr);
  info->AddProp("a", "hl", "1");
  sent.Clear();
  info->prepare();
  EXPECT_TRUE(info->prepared());
  EXPECT_EQ(info->jvString(), "");
  EXPECT_THAT(sent.Messages(),
              ElementsAre("DoObject = JSON nested deeper than 255 levels",
                          "JVString = JSON nested deeper than 255 levels", "String = "));

  // Far deeper documents neither exhaust the stack when read, processed,
  // rendered or freed.
  TAJInfo* deep = ajo.joInfo(Nested(200000));
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(deep->jvString(), "");
  ajo.Release(deep->jv());
  auto deepObjects = Doc(Alternating(200000));
  EXPECT_THROW(ajo.parse(deepObjects), EAJOError);
}

TEST(JSONUnescapeTest, Sequences) {
  const struct {
    std::string source, expected;
  } cases[] = {
      {R"(a\"b\/c\\d)", "a\"b/c\\d"},
      {R"(x\ny\r\nz)", "x<br>y<br>z"},
      {R"(\t\b\f)", "\t\b\f"},
      {R"(\u00e9\u20AC)", "é€"},
      {R"(\ud83d\ude00!)", "\xF0\x9F\x98\x80!"},  // a surrogate pair is one character
      {R"(\ud83d!)", "\xEF\xBF\xBD!"},            // a lone one is replaced
      {R"(\ude00\ud83d)", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {R"("quoted \"x\"")", R"("quoted "x"")"},
      {R"(")", R"(")"},
      {"plain é", "plain é"},
      {"", ""},
  };
  // The second argument takes the place of each line break, and \r\n counts as one: "x\ny\r\nz"
  // becomes "x<br>y<br>z".
  for (const auto& c : cases)
    EXPECT_EQ(TAJInfo::JSONUnescape(c.source, "<br>"), c.expected) << c.source;
}

TEST(JSONUnescapeTest, InvalidEscapes) {
  const struct {
    std::string source;
    int position;
  } cases[] = {
      {"ab\\", 3},          // trailing backslash
      {"\"ab\\\"", 4},      // just before the closing quote
      {"ok\\x", 3},         // unknown sequence
      {"\\u12", 1},         // \u without four characters
      {"\"\\u123\"", 2},    // ... before the closing quote
      {"é😀\\q", 4},        // positions count UTF-16 code units
  };
  // The position is the one-based place of the backslash counted in UTF-16 units: in "é😀\q", é
  // takes 1 and the emoji 2, so the backslash is at 4.
  for (const auto& c : cases) {
    try {
      TAJInfo::JSONUnescape(c.source, "\r\n");
      ADD_FAILURE() << c.source;
    } catch (const EAJOError& e) {
      EXPECT_EQ(e.Message(), "Invalid escape at position " + std::to_string(c.position))
          << c.source;
    }
  }
  try {
    TAJInfo::JSONUnescape(R"(\u12G4)", "\r\n");
    ADD_FAILURE();
  } catch (const rtl::EConvertError& e) {
    EXPECT_EQ(e.Message(), "'$12G4' is not a valid integer value");
  }
}

}  // namespace
}  // namespace wisp::testing

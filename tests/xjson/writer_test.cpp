/*
 * Tests the XJSONWriter through the kit's Written, Raised and Reformat helpers. Calls are chained
 * on one writer over a stream, and the writer tracks the open containers, names and root to refuse
 * misuse. A refused call raises an rtl::Exception subclass before writing anything of its own.
 * Strings are escaped as UTF-16 units and doubles follow the format settings' decimal separator.
 * The writer keeps the dotted path of the open object and hands its text to the stream only once
 * it is done, flushed or destroyed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "rtl/FormatSettings.h"
#include "tests/xjson/XJsonKit.h"

namespace wisp::test {
namespace {

using W = XJSONWriter;

TEST(XJSONWriter, CompactAndIndentedForms) {
  // The same calls are written twice, compact and with indent 2, so both layouts come from one
  // sequence.
  auto sample = [](W& w) {
    w.WriteBeginObject().WriteName("a").WriteInteger(1);
    w.WriteName("b").WriteBeginArray().WriteBoolean(true).WriteEndArray();
    w.WriteName("c").WriteBeginObject().WriteEndObject();
    w.WriteEndObject();
  };
  EXPECT_EQ(Written(sample), R"({"a":1,"b":[true],"c":{}})");
  // Indented output breaks lines with CRLF and puts ": " after a name. It has no final line break,
  // and an empty object stays "{}" on one line.
  EXPECT_EQ(Written(sample, 2),
            "{\r\n  \"a\": 1,\r\n  \"b\": [\r\n    true\r\n  ],\r\n  \"c\": {}\r\n}");
  EXPECT_EQ(Written([](W& w) { w.WriteBeginArray().WriteEndArray(); }), "[]");
  EXPECT_EQ(Written([](W& w) {
              w.WriteBeginArray().WriteNull().WriteString("").WriteRawString("r\"aw");
              w.WriteBeginArray().WriteBeginObject().WriteEndObject().WriteEndArray().WriteEndArray();
            }),
            R"([null,"","r"aw",[{}]])");
}

TEST(XJSONWriter, IndentLengthProperty) {
  rtl::TMemoryStream s;
  W w(s);
  w.SetIndentLength(3);
  EXPECT_EQ(w.IndentLength(), 3);
  // A negative indent is stored as 0, and 0 gives the compact form checked just below.
  w.SetIndentLength(-1);
  EXPECT_EQ(w.IndentLength(), 0);
  w.WriteBeginObject().WriteName("x").WriteInteger(1).WriteEndObject();
  EXPECT_EQ(w.Text(), R"({"x":1})");
}

// Each misuse raises before anything of the failing call is written.
TEST(XJSONWriter, MisuseRaisesAndWritesNothing) {
  // Each case first brings a fresh writer into a state with before, then expects failing to raise
  // message.
  struct Case {
    const char* name;
    std::function<void(W&)> before, failing;
    const char* message;
  } cases[] = {
      {"name without value at end", [](W& w) { w.WriteBeginObject().WriteName("a"); },
       [](W& w) { w.WriteEndObject(); }, "Json value missing"},
      {"two names", [](W& w) { w.WriteBeginObject().WriteName("a"); },
       [](W& w) { w.WriteName("b"); }, "Json value missing"},
      {"empty name", [](W& w) { w.WriteBeginObject(); }, [](W& w) { w.WriteName(""); },
       "Cannot write empty name"},
      {"scalar root", [](W&) {}, [](W& w) { w.WriteInteger(1); },
       "Object or array expected as top-level value"},
      {"second root", [](W& w) { w.WriteBeginObject().WriteEndObject(); },
       [](W& w) { w.WriteBeginArray(); }, "Multiple root values not allowed"},
      {"value without name", [](W& w) { w.WriteBeginObject(); },
       [](W& w) { w.WriteString("x"); },
       "Invalid nesting. Not all arrays/objects were properly closed."},
      {"end of the other kind", [](W& w) { w.WriteBeginObject(); },
       [](W& w) { w.WriteEndArray(); },
       "Invalid nesting. Not all arrays/objects were properly closed."},
      {"name in an array", [](W& w) { w.WriteBeginArray().WriteName("a"); },
       [](W& w) { w.WriteInteger(1); }, "Cannot write name in current Json scope"},
      {"close while open", [](W& w) { w.WriteBeginArray(); }, [](W& w) { w.Close(); },
       "Invalid nesting. Not all arrays/objects were properly closed."},
      {"close of nothing", [](W&) {}, [](W& w) { w.Close(); },
       "Invalid nesting. Not all arrays/objects were properly closed."},
  };
  for (const Case& c : cases) {
    rtl::TMemoryStream s;
    W w(s);
    c.before(w);
    // The text is taken after the setup, so the comparison below sees only what the failing call
    // could have added.
    std::string before(w.Text());
    EXPECT_EQ(Raised<rtl::Exception>([&] { c.failing(w); }), c.message) << c.name;
    EXPECT_EQ(w.Text(), before) << c.name;
  }
  // The messages above belong to exception classes that reach the caller through Written: a name
  // closed without a value raises EMissingValue, and a scalar root raises EObjectOrArrayExpected.
  EXPECT_THROW(Written([](W& w) { w.WriteBeginObject().WriteName("a").WriteEndObject(); }),
               W::EMissingValue);
  EXPECT_THROW(Written([](W& w) { w.WriteInteger(1); }), W::EObjectOrArrayExpected);
}

// The empty name is refused to the object writer but not to a copy, which
// must write every valid document: compact, indented and pending alike.
TEST(XJSONWriter, AnEmptyNameOnlyWhereAskedFor) {
  // WriteAnyName accepts the empty name that WriteName refuses with "Cannot write empty name".
  EXPECT_EQ(Written([](W& w) { w.WriteBeginObject().WriteAnyName("").WriteInteger(0).WriteEndObject(); }),
            R"({"":0})");
  // With indent 1, each level adds one space.
  EXPECT_EQ(Written([](W& w) {
              w.WriteBeginObject().WriteAnyName("").WriteBeginObject().WriteAnyName("").WriteNull();
              w.WriteEndObject().WriteName("b").WriteBoolean(true).WriteEndObject();
            }, 1),
            "{\r\n \"\": {\r\n  \"\": null\r\n },\r\n \"b\": true\r\n}");
  // The empty name still needs a value: ending the object right after it raises like any other
  // pending name.
  EXPECT_EQ(Raised<rtl::Exception>([] {
              Written([](W& w) { w.WriteBeginObject().WriteAnyName("").WriteEndObject(); });
            }),
            "Json value missing");
  // A round trip through Reformat keeps empty names at every depth, including one inside a nested
  // object next to a named member.
  EXPECT_EQ(Reformat(R"({"":{"":[""]},"x":{"":1}})"), R"({"":{"":[""]},"x":{"":1}})");
}

TEST(XJSONWriter, CloseAcceptsACompleteDocument) {
  rtl::TMemoryStream s;
  W w(s);
  w.WriteBeginArray().WriteEndArray();
  w.Close();
  EXPECT_TRUE(w.Closed());
}

TEST(XJSONWriter, DepthLimitOf255NestedContainers) {
  rtl::TMemoryStream s;
  W w(s);
  // 255 open arrays are accepted. The 256th container, array or object, raises ETooManyDepthLevels
  // and leaves the text unchanged, and after 255 closes the document is complete, so Close accepts
  // it.
  for (int i = 0; i < 255; ++i) w.WriteBeginArray();
  std::string before(w.Text());
  EXPECT_EQ(Raised<W::ETooManyDepthLevels>([&] { w.WriteBeginArray(); }),
            "Maximum level of nested structured reached.");
  EXPECT_THROW(w.WriteBeginObject(), W::ETooManyDepthLevels);
  EXPECT_EQ(w.Text(), before);
  for (int i = 0; i < 255; ++i) w.WriteEndArray();
  w.Close();
}

TEST(XJSONWriter, EscapesEveryUTF16UnitTheWritersWay) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"\"", R"(\u0022)"},
      {"\\", R"(\u005C)"},
      {"\t\n\r\b\f", R"(\u0009\u000A\u000D\u0008\u000C)"},
      {"caf\xC3\xA9", R"(caf\u00E9)"},
      {"\xE2\x82\xAC", R"(\u20AC)"},
      {"\xF0\x9F\x98\x80", R"(\uD83D\uDE00)"},
      {"\x01/\x7F", "\x01/\x7F"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"\xC3", R"(\uFFFD)"},
      {"\xFF" "a", R"(\uFFFDa)"},
      {"\xED\xA0\x80", R"(\uFFFD)"},  // a surrogate spelt in UTF-8
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Written([&](W& w) { w.WriteBeginArray().WriteString(c.in).WriteEndArray(); }),
              "[\"" + c.out + "\"]")
        << c.out;
    // Member names go through the same escaping as string values.
    EXPECT_EQ(Written([&](W& w) { w.WriteBeginObject().WriteName(c.in).WriteNull().WriteEndObject(); }),
              "{\"" + c.out + "\":null}")
        << c.out;
  }
}

TEST(XJSONWriter, NumbersInTheEnginesLayout) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.1, "0.1"},         {3, "3"},           {1e20, "1E20"},
      {1.5e-7, "1.5E-7"},   {0.00001, "0.00001"}, {-2.5, "-2.5"},
      {1.0 / 3, "0.333333333333333"}, {1e15, "1E15"}, {0, "0"},
      {std::nan(""), "null"}, {inf, "null"},     {-inf, "null"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Written([&](W& w) { w.WriteBeginArray().WriteDouble(c.value).WriteEndArray(); }),
              std::string("[") + c.text + "]")
        << c.text;
  EXPECT_EQ(Written([](W& w) {
              // The smallest int64 is written in full, with no overflow when it is negated.
              w.WriteBeginArray().WriteInteger(std::numeric_limits<std::int64_t>::min());
              w.WriteInteger(0).WriteInteger(42).WriteEndArray();
            }),
            "[-9223372036854775808,0,42]");
}

TEST(XJSONWriter, DoublesTakeTheDecimalSeparatorOfTheSettings) {
  rtl::TFormatSettings comma;
  comma.DecimalSeparator = ',';
  rtl::TMemoryStream s;
  {
    // Settings passed to the constructor decide the separator, so 0.5 becomes "0,5" inside the
    // array.
    W w(s, &comma);
    w.WriteBeginArray().WriteDouble(0.5).WriteEndArray();
  }
  EXPECT_EQ(s.DataString(), "[0,5]");
  // Without explicit settings, the writer uses the separator set for the process by this scope
  // while it lives.
  rtl::TDecimalSeparatorScope scope(',');
  EXPECT_EQ(Written([](W& w) { w.WriteBeginArray().WriteDouble(0.5).WriteEndArray(); }), "[0,5]");
}

TEST(XJSONWriter, KeepsTheDottedPathOfTheOpenObject) {
  rtl::TMemoryStream s;
  W w(s);
  w.WriteBeginObject();
  // The root object's path is "root".
  EXPECT_EQ(w.fFullName, "root");
  w.WriteName("Font").WriteBeginObject();
  EXPECT_EQ(w.fFullName, "root.Font");
  EXPECT_EQ(w.CurrentFullName(), "root.Font");
  w.WriteName("Size").WriteInteger(9);
  EXPECT_EQ(w.CurrentFullName(), "root.Font.Size");
  w.WriteEndObject();
  EXPECT_EQ(w.fFullName, "root");
  w.WriteName("Items").WriteBeginArray().WriteBeginObject();
  // An object opened in an array adds no segment to the path unless fObjName is set first.
  EXPECT_EQ(w.fFullName, "root");  // inside an array, without an item name
  w.WriteEndObject();
  // Setting fObjName before opening an object gives that object its path segment, here
  // "Items.Item3".
  w.fObjName = "Items.Item3";
  w.WriteBeginObject();
  EXPECT_EQ(w.fFullName, "root.Items.Item3");
  w.WriteName("Sub").WriteBeginObject();
  EXPECT_EQ(w.fFullName, "root.Items.Item3.Sub");
  w.WriteEndObject().WriteEndObject();
  // Closing the object named "Items.Item3" leaves "root.Items" as the path.
  EXPECT_EQ(w.fFullName, "root.Items");
  w.WriteEndArray().WriteEndObject();
  EXPECT_EQ(w.fFullName, "root");
}

// A stream that refuses to be written.
class TBrokenStream : public rtl::TStream {
 public:
  // A stream whose Write always throws, used to see where the writer lets a write failure through.
  size_t Read(void*, size_t) override { return 0; }
  void Write(const void*, size_t) override { throw rtl::Exception("disk full"); }
  std::int64_t Size() const override { return 0; }
  std::int64_t Position() const override { return 0; }
  void SetPosition(std::int64_t) override {}
};

TEST(XJSONWriter, DeliversAtTheStreamsPositionWhenDone) {
  rtl::TMemoryStream s("prefix:");
  // The position is moved to the end, so the writer's text lands after "prefix:".
  s.SetPosition(s.Size());
  {
    W w(s);
    w.WriteBeginArray().WriteInteger(1);
    // The array is still open, so nothing has reached the stream yet.
    EXPECT_EQ(s.DataString(), "prefix:");  // nothing before it is done
    w.WriteEndArray();
  }
  EXPECT_EQ(s.DataString(), "prefix:[1]");

  // Destroyed while an exception unwinds: what was written arrives.
  rtl::TMemoryStream partial;
  EXPECT_THROW(
      {
        W w(partial);
        w.WriteBeginObject().WriteName("a").WriteInteger(1);
        w.WriteBeginArray();
      },
      W::EInvalidNesting);
  // The destructor runs during unwinding and delivers the text written before the failing call.
  EXPECT_EQ(partial.DataString(), R"({"a":1)");

  // A stream that fails: Flush reports it, destruction never raises.
  TBrokenStream broken;
  EXPECT_THROW(
      {
        W w(broken);
        w.WriteBeginArray().WriteEndArray();
        w.Flush();
      },
      rtl::Exception);
  EXPECT_NO_THROW({
    W w(broken);
    w.WriteBeginArray().WriteEndArray();
  });
}

}  // namespace
}  // namespace wisp::test

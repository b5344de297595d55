// TValue: reading and writing members, conversions, text forms, enumerations,
// sets, records and arrays.
#include <gtest/gtest.h>

#include "rtl/DateTimeFormat.h"
#include "rtl/Format.h"
#include "rtl/ValueVisitor.h"
#include "tests/rtti/Fixture.h"

using namespace fixture;
using rtl::TValue;

namespace {
// ASSERT macros cannot be used in a function that returns a value, so EXPECT_NE records the
// missing name while the pointer is still returned.
const rtl::TPropertyInfo* Prop(const char* name) {
  const rtl::TPropertyInfo* p = TDerived::StaticClass()->GetProperty(name);
  EXPECT_NE(p, nullptr) << name;
  return p;
}
}  // namespace

TEST(Value, ReadAndWriteThroughProperties) {
  TDerived d;
  Prop("Count")->SetValue(&d, TValue::From(5));
  EXPECT_EQ(d.Count(), 5);
  EXPECT_EQ(Prop("Count")->GetValue(&d).AsInteger(), 5);

  Prop("Caption")->SetValue(&d, TValue::From(std::string("hello")));
  EXPECT_EQ(d.Caption(), "hello");
  Prop("Shade")->SetValue(&d, TValue::From(shBlue));
  EXPECT_EQ(d.Shade, shBlue);
  // The integer 3 widens to the double 3.0.
  Prop("Ratio")->SetValue(&d, TValue::From(3));  // an integer widens to a float
  EXPECT_DOUBLE_EQ(d.Ratio, 3.0);
  Prop("Big")->SetValue(&d, TValue::From(7));
  EXPECT_EQ(d.Big, 7);
  // The UTF-8 text is stored as UTF-16 in Wide.
  Prop("Wide")->SetValue(&d, TValue::From(std::string("\xc3\xa9t\xc3\xa9")));
  EXPECT_EQ(d.Wide, u"\u00e9t\u00e9");

  TBase child;
  Prop("Child")->SetValue(&d, TValue::From(&child));
  EXPECT_EQ(d.Child, &child);
  EXPECT_EQ(Prop("Child")->GetValue(&d).AsObject(), &child);
  // An empty TValue clears an object reference to null.
  Prop("Child")->SetValue(&d, TValue());  // empty clears the reference
  EXPECT_EQ(d.Child, nullptr);

  // A class reference value is stored as the description pointer itself.
  Prop("Meta")->SetValue(&d, TValue::From(TDerived::StaticClass()));
  EXPECT_EQ(d.Meta, TDerived::StaticClass());
}

TEST(Value, WritesThatDoNotConvertFailAndChangeNothing) {
  TDerived d;
  d.SetCount(1);
  // A numeric string does not convert, and neither does the non-integral 2.5.
  EXPECT_THROW(Prop("Count")->SetValue(&d, TValue::From(std::string("12"))), rtl::EInvalidCast);
  EXPECT_THROW(Prop("Count")->SetValue(&d, TValue::From(2.5)), rtl::EInvalidCast);
  // 1 << 40 exceeds the int range of Count, so it is refused rather than truncated.
  EXPECT_THROW(Prop("Count")->SetValue(&d, TValue::From(std::int64_t{1} << 40)), rtl::EInvalidCast);
  EXPECT_EQ(d.Count(), 1);
  // The ordinal 7 is past MaxValue 2. The ordinal 2, written next, maps to shBlue.
  EXPECT_THROW(Prop("Shade")->SetValue(&d, TValue::From(7)), rtl::EInvalidCast);  // out of range
  Prop("Shade")->SetValue(&d, TValue::From(2));  // an ordinal in range is accepted
  EXPECT_EQ(d.Shade, shBlue);
  // true belongs to the Boolean enumeration, a different type from TShade.
  EXPECT_THROW(Prop("Shade")->SetValue(&d, TValue::From(true)), rtl::EInvalidCast);  // other enum
  rtl::TComponent wrong;
  // A TComponent is not a TBase, which Child's type requires.
  EXPECT_THROW(Prop("Child")->SetValue(&d, TValue::From(&wrong)), rtl::EInvalidCast);
  // Hidden has no setter, so the write throws ERttiError rather than EInvalidCast.
  EXPECT_THROW(Prop("Hidden")->SetValue(&d, TValue::From(1)), rtl::ERttiError);  // read-only
  // A null instance is refused before any read.
  EXPECT_THROW(Prop("Count")->GetValue(nullptr), rtl::ERttiError);
}

TEST(Value, TextForms) {
  TDerived d;
  d.SetCount(-12);
  d.Ratio = 0.1;
  struct Case {
    const char* property;
    std::string text;
  };
  const Case cases[] = {
      {"Count", "-12"},        {"Big", "1099511627776"}, {"Caption", ""},
      {"Text", "text"},        {"Shade", "shGreen"},      {"Shades", "[shRed,shBlue]"},
      {"Ratio", "0.1"},        {"Flag", "True"},          {"Letter", "a"},
      {"WLetter", "\xc3\xa9"}, {"Child", "(empty)"},      {"Tint", "4279246896"},
      {"Wide", "wide"},
  };
  // Each row checks one form: enumerations print names, sets print bracketed names in ordinal
  // order, Boolean prints True, and a null object prints "(empty)".
  for (const Case& c : cases) EXPECT_EQ(Prop(c.property)->GetValue(&d).ToString(), c.text) << c.property;

  EXPECT_EQ(TValue().ToString(), "(empty)");
  // Floats: the platform's shortest form; date-times by their meaning.
  EXPECT_EQ(TValue::From(2.0).ToString(), "2");
  EXPECT_EQ(TValue::From(1e20).ToString(), rtl::FloatToStr(1e20));
  const rtl::TDateTime when = rtl::EncodeDateTime(2024, 3, 1, 14, 30, 0, 0);
  // A plain TDateTime, TTime and TDate each go to the formatter that matches their meaning.
  EXPECT_EQ(TValue::From(when).ToString(), rtl::DateTimeToStr(when));
  EXPECT_EQ(TValue::From(rtl::TTime(when)).ToString(), rtl::TimeToStr(when));
  EXPECT_EQ(TValue::From(rtl::TDate(when)).ToString(), rtl::DateToStr(when));
  // An object: class name and address.
  const std::string obj = TValue::From(&d).ToString();
  EXPECT_EQ(obj.rfind("(TDerived @ ", 0), 0u) << obj;
  // The text after "(TDerived @ " is exactly 16 characters before the closing ")".
  EXPECT_EQ(obj.size(), std::string("(TDerived @ )").size() + 16);
}

TEST(Value, Variants) {
  TDerived d;
  TValue v = Prop("Var")->GetValue(&d);
  EXPECT_EQ(v.Kind(), rtl::TTypeKind::tkVariant);
  EXPECT_EQ(v.ToString(), "12");
  // The variant holding 12 reads both as the int 12 and as the string "12".
  EXPECT_EQ(v.AsType<int>(), 12);  // a numeric variant reads as a number
  EXPECT_EQ(v.AsType<std::string>(), "12");
  Prop("Var")->SetValue(&d, TValue::From(std::string("abc")));
  EXPECT_EQ(d.Var.AsString(), "abc");
  // After "abc" is stored, the variant no longer reports int.
  EXPECT_FALSE(Prop("Var")->GetValue(&d).IsType<int>());
  Prop("Var")->SetValue(&d, TValue::From(true));
  EXPECT_EQ(d.Var.VarType(), rtl::TVarType::varBoolean);
  // A variant array prints as "(array)", without its elements.
  EXPECT_EQ(TValue::From(rtl::VarArrayOf({1, 2})).ToString(), "(array)");
}

TEST(Value, EmptinessAndKinds) {
  EXPECT_TRUE(TValue().IsEmpty());
  EXPECT_EQ(TValue().Kind(), rtl::TTypeKind::tkUnknown);
  // A null object, an empty vector, an unassigned event and an empty std::function all count as
  // empty. The value 0 does not.
  EXPECT_TRUE(TValue::From<TBase*>(nullptr).IsEmpty());
  EXPECT_TRUE(TValue::From(std::vector<int>{}).IsEmpty());
  EXPECT_FALSE(TValue::From(std::vector<int>{1}).IsEmpty());
  EXPECT_TRUE(TValue::From(rtl::TNotifyEvent()).IsEmpty());
  EXPECT_TRUE(TValue::From(std::function<void()>()).IsEmpty());
  EXPECT_FALSE(TValue::From(0).IsEmpty());
  // Empty converts to the type's default, but AsInteger and AsString do not convert between kinds.
  EXPECT_EQ(TValue().AsType<int>(), 0);  // empty converts to the default
  EXPECT_THROW(TValue::From(std::string("x")).AsInteger(), rtl::EInvalidCast);
  EXPECT_THROW(TValue::From(1).AsString(), rtl::EInvalidCast);
}

TEST(Value, CopiesOwnTheirData) {
  TValue a = TValue::From(std::string(100, 'x'));
  TValue b = a;
  TValue c = std::move(a);
  EXPECT_EQ(b.AsString(), std::string(100, 'x'));
  EXPECT_EQ(c.AsString(), b.AsString());
  // Copying gives b its own string, and moving leaves a empty.
  EXPECT_TRUE(a.IsEmpty());  // NOLINT: moved-from is empty by contract

  const int before = TCounted::live;
  {
    TValue big = TValue::From(std::vector<std::string>(3, "y"));
    // rec and rec2 each hold their own TCounted, hence +2.
    TValue rec = TValue::From(TCounted());
    TValue rec2 = rec;
    EXPECT_EQ(TCounted::live, before + 2);
    // Assigning the array over rec destroys rec's TCounted, so rec now holds the three-element
    // array.
    rec = big;
    EXPECT_EQ(TCounted::live, before + 1);
    EXPECT_EQ(rec.GetArrayLength(), 3u);
  }
  // Leaving the scope destroys rec2's copy, returning the count to where it started.
  EXPECT_EQ(TCounted::live, before);
}

TEST(Enumerations, NamesOrdinalsAndBoolean) {
  auto e = rtl::TypeInfoOf<TShade>()->As<rtl::TEnumTypeInfo>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Names(), (std::vector<std::string>{"shRed", "shGreen", "shBlue"}));
  EXPECT_EQ(e->MinValue(), 0);
  EXPECT_EQ(e->MaxValue(), 2);
  EXPECT_EQ(e->GetEnumName(1), "shGreen");
  // Ordinal 3 is past the end and gives "". Name lookup ignores case and returns -1 for an unknown
  // name.
  EXPECT_EQ(e->GetEnumName(3), "");
  EXPECT_EQ(e->GetEnumValue("SHBLUE"), 2);
  EXPECT_EQ(e->GetEnumValue("shPink"), -1);
  EXPECT_FALSE(e->IsBoolean());
  auto b = rtl::TypeInfoOf<bool>()->As<rtl::TEnumTypeInfo>();
  EXPECT_TRUE(b->IsBoolean());
  EXPECT_EQ(b->Names(), (std::vector<std::string>{"False", "True"}));
  EXPECT_EQ(TValue::FromOrdinal(e, 2).AsType<TShade>(), shBlue);
  // FromOrdinal checks the range, so ordinal 3 throws.
  EXPECT_THROW(TValue::FromOrdinal(e, 3), rtl::EInvalidCast);
}

TEST(Sets, BracketedTextBothWays) {
  auto s = rtl::TypeInfoOf<TShades>()->As<rtl::TSetTypeInfo>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->ElementType(), rtl::TypeInfoOf<TShade>());
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"[shRed,shBlue]", "[shRed,shBlue]"},
      {"shBlue, shred", "[shRed,shBlue]"},  // no brackets, blanks, any case; ordinal order
      {"[]", "[]"},
      {"", "[]"},
      {" [ shGreen ] ", "[shGreen]"},
  };
  for (const Case& c : cases) {
    TShades v;
    // StringToSet accepts missing brackets, blanks and any case. SetToString always writes
    // bracketed names in ordinal order.
    s->StringToSet(c.in, &v);
    EXPECT_EQ(s->SetToString(&v), c.out) << c.in;
  }
  TShades keep{shGreen};
  // shPink is not a TShade name, so the whole parse fails.
  EXPECT_THROW(s->StringToSet("[shRed,shPink]", &keep), rtl::EPropertyConvertError);
  EXPECT_EQ(keep, TShades({shGreen}));  // unchanged by a failed parse
  // Passing false drops the brackets.
  EXPECT_EQ(s->SetToString(&keep, false), "shGreen");
  // Through TValue: an anonymous set of the same element converts.
  TValue v = TValue::From(rtl::TSet<TShade>{shBlue});
  // An anonymous TSet<TShade> is named "set of TShade", and it converts to TShades because the
  // element type matches.
  EXPECT_EQ(v.TypeInfo()->Name(), "set of TShade");
  EXPECT_EQ(v.AsType<TShades>(), TShades({shBlue}));
}

TEST(Records, FieldsReadAndWrittenOnValues) {
  auto rec = rtl::TypeInfoOf<TPoint3>()->As<rtl::TRecordTypeInfo>();
  ASSERT_NE(rec, nullptr);
  // TPoint3 has three fields, in declaration order. Index 1 is Y, a Double.
  ASSERT_EQ(rec->GetFields().size(), 3u);
  EXPECT_EQ(rec->GetFields()[1]->Name(), "Y");
  EXPECT_EQ(rec->GetFields()[1]->FieldType()->Name(), "Double");
  // Record field lookup ignores case but returns the declared spelling.
  EXPECT_EQ(rec->GetField("label")->Name(), "Label");
  EXPECT_FALSE(rec->IsGUID());
  EXPECT_FALSE(rec->IsManaged());

  TDerived d;
  // The record is read into v, edited with SetField, then written back whole through the property.
  TValue v = Prop("Point")->GetValue(&d);
  EXPECT_EQ(v.GetField("X").AsInteger(), 1);
  v.SetField("Label", TValue::From(std::string("moved")));
  v.SetField("X", TValue::From(10));
  Prop("Point")->SetValue(&d, v);
  EXPECT_EQ(d.Point.X, 10);
  EXPECT_EQ(d.Point.Label, "moved");
  // An unknown field name throws, and so does GetField on a value that is not a record.
  EXPECT_THROW(v.GetField("Z"), rtl::ERttiError);
  EXPECT_THROW(TValue::From(1).GetField("X"), rtl::ERttiError);
}

TEST(Records, Guid) {
  auto g = rtl::TypeInfoOf<rtl::TGUID>()->As<rtl::TRecordTypeInfo>();
  EXPECT_TRUE(g->IsGUID());
  // Hex digits may be in any case. GUIDToString writes upper case inside braces, and the braces
  // are optional when parsing.
  rtl::TGUID guid = rtl::StringToGUID("{0123abcd-4567-89AB-cdef-0123456789AB}");
  EXPECT_EQ(guid.D1, 0x0123ABCDu);
  EXPECT_EQ(guid.D4[7], 0xABu);
  EXPECT_EQ(rtl::GUIDToString(guid), "{0123ABCD-4567-89AB-CDEF-0123456789AB}");
  EXPECT_EQ(rtl::StringToGUID("0123ABCD-4567-89AB-CDEF-0123456789AB"), guid);
  // The bad inputs are empty, one digit short in the last group, a non-hex G, and '+' in place of
  // '-'.
  for (const char* bad : {"", "{0123ABCD-4567-89AB-CDEF-0123456789A}", "{0123ABCD-4567-89AB-CDEF-0123456789AG}",
                          "0123ABCD+4567-89AB-CDEF-0123456789AB"})
    EXPECT_THROW(rtl::StringToGUID(bad), rtl::EConvertError) << bad;
  // GUID fields such as D2 are reachable through a TValue like any record's.
  EXPECT_EQ(TValue::From(guid).GetField("D2").AsInteger(), 0x4567);
}

TEST(Arrays, DynamicArrayAccessAndCreation) {
  TDerived d;
  // Numbers holds three ints, the last being 6.
  TValue v = Prop("Numbers")->GetValue(&d);
  auto arr = v.TypeInfo()->As<rtl::TDynArrayTypeInfo>();
  ASSERT_NE(arr, nullptr);
  EXPECT_EQ(arr->ElementType(), rtl::TypeInfoOf<int>());
  EXPECT_EQ(v.GetArrayLength(), 3u);
  EXPECT_EQ(v.GetArrayElement(2).AsInteger(), 6);
  // The change is made in v and reaches d.Numbers only when v is written back below.
  v.SetArrayElement(0, TValue::From(40));
  // Index 3 is out of range for a length of 3, so it throws.
  EXPECT_THROW(v.GetArrayElement(3), rtl::ERttiError);
  Prop("Numbers")->SetValue(&d, v);
  EXPECT_EQ(d.Numbers, (std::vector<int>{40, 5, 6}));

  // Create(2) gives two default ints, so only index 1 becomes 9.
  TValue made = arr->Create(2);
  made.SetArrayElement(1, TValue::From(9));
  EXPECT_EQ(made.AsType<std::vector<int>>(), (std::vector<int>{0, 9}));

  // Arrays of objects and of records.
  TBase a, b;
  // A null element reads back as an empty value.
  TValue objs = TValue::From(std::vector<TBase*>{&a, nullptr, &b});
  EXPECT_EQ(objs.GetArrayElement(2).AsObject(), &b);
  EXPECT_TRUE(objs.GetArrayElement(1).IsEmpty());
  // A fresh record element has default fields, so Label is "".
  TValue points = rtl::TypeInfoOf<std::vector<TPoint3>>()->As<rtl::TDynArrayTypeInfo>()->Create(1);
  EXPECT_EQ(points.GetArrayElement(0).GetField("Label").AsString(), "");

  // Static arrays are described (so that writers can refuse them) and readable.
  TValue fixed = Prop("Fixed")->GetValue(&d);
  // The fixed array reads as kind tkArray, with its length and elements.
  EXPECT_EQ(fixed.Kind(), rtl::TTypeKind::tkArray);
  EXPECT_EQ(fixed.GetArrayLength(), 3u);
  EXPECT_EQ(fixed.GetArrayElement(1).AsInteger(), 2);
}

// A visitor sees each kind decoded; what it does not override goes to
// VisitOther, with the value still current there, also after nested visits.
TEST(Value, VisitorDispatchesByKindAndFallsBackToOther) {
  // Overrides only empty, integer, enumeration, string and dynamic array. Floats and sets
  // therefore fall to VisitOther.
  struct TKinds final : rtl::TValueVisitor {
    std::vector<std::string> seen;
    void VisitEmpty() override { seen.push_back("empty"); }
    void VisitInteger(std::int64_t v, const rtl::TOrdinalTypeInfo&) override {
      seen.push_back("int " + std::to_string(v));
    }
    void VisitEnumeration(std::int64_t, const rtl::TEnumTypeInfo& t) override {
      seen.push_back((t.IsBoolean() ? "bool " : "enum ") + t.Name());
    }
    void VisitString(std::string s, const rtl::TStringTypeInfo&) override { seen.push_back("str " + s); }
    void VisitDynArray(const void* a, const rtl::TDynArrayTypeInfo& t) override {
      // Each element is visited first. CurrentType() afterwards still gives the array's own type,
      // so the label comes after the elements.
      for (std::size_t i = 0; i < t.Length(a); ++i) rtl::VisitValue(t.GetElement(a, i), *this);
      seen.push_back("array of " + CurrentType()->Name());
    }
    // VisitOther reads the kind from CurrentType(), because it receives no value.
    void VisitOther() override { seen.push_back(std::string("other ") + rtl::TypeKindName(CurrentType()->Kind())); }
  };
  TDerived d;
  d.SetCount(3);
  d.SetCaption("c");
  TKinds k;
  for (const char* name : {"Count", "Caption", "Shade", "Flag", "Ratio", "Shades"})
    rtl::VisitValue(Prop(name)->GetValue(&d), k);
  rtl::VisitValue(TValue(), k);
  rtl::VisitValue(TValue::From(std::vector<int>{1, 2}), k);
  // Count gives "int 3" and Flag gives "bool Boolean". The array's elements 1 and 2 come before
  // its label.
  EXPECT_EQ(k.seen, (std::vector<std::string>{"int 3", "str c", "enum TShade", "bool Boolean",
                                              "other tkFloat", "other tkSet", "empty", "int 1",
                                              "int 2", "array of TArray<System.Integer>"}));
}

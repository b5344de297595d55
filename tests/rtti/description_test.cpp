// Type description: kinds and names, member orders, visibility, attributes,
// fields and builder misuse.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/rtti/Fixture.h"

using namespace fixture;
using rtl::TMemberVisibility;
using rtl::TTypeKind;

namespace {
// Collects each property's Name() in the order the vector gives them, so a whole ordering can be
// compared with one EXPECT_EQ.
std::vector<std::string> Names(const std::vector<const rtl::TPropertyInfo*>& props) {
  std::vector<std::string> out;
  for (auto p : props) out.push_back(p->Name());
  return out;
}
}  // namespace

TEST(TypeDescription, EveryKindWithItsNames) {
  struct Case {
    const char* property;
    TTypeKind kind;
    const char* qualifiedName;
  };
  // Several rows share a kind: Shade and Flag are both tkEnumeration, and Ratio, Stamp, Day and At
  // are all tkFloat. Only the qualified name tells these apart, so both columns are checked for
  // each row.
  const Case cases[] = {
      {"Count", TTypeKind::tkInteger, "System.Integer"},
      {"Letter", TTypeKind::tkChar, "System.AnsiChar"},
      {"Shade", TTypeKind::tkEnumeration, "fixture.TShade"},
      {"Ratio", TTypeKind::tkFloat, "System.Double"},
      {"Short", TTypeKind::tkString, "System.ShortString"},
      {"Shades", TTypeKind::tkSet, "fixture.TShades"},
      {"Child", TTypeKind::tkClass, "fixture.TBase"},
      {"OnChange", TTypeKind::tkMethod, "System.Classes.TNotifyEvent"},
      {"WLetter", TTypeKind::tkWChar, "System.Char"},
      {"Ansi", TTypeKind::tkLString, "System.AnsiString"},
      {"Wide", TTypeKind::tkWString, "System.WideString"},
      {"Fixed", TTypeKind::tkArray, "System.array[0..2] of Integer"},
      {"Point", TTypeKind::tkRecord, "fixture.TPoint3"},
      {"Thing", TTypeKind::tkInterface, "fixture.IThing"},
      {"Big", TTypeKind::tkInt64, "System.Int64"},
      {"Numbers", TTypeKind::tkDynArray, "System.TArray<System.Integer>"},
      {"Caption", TTypeKind::tkUString, "System.string"},
      {"Meta", TTypeKind::tkClassRef, "System.TClass"},
      {"Ptr", TTypeKind::tkPointer, "System.Pointer"},
      {"Proc", TTypeKind::tkProcedure, "System.SysUtils.TProc"},
      {"Counted", TTypeKind::tkMRecord, "fixture.TCounted"},
      {"Flag", TTypeKind::tkEnumeration, "System.Boolean"},
      {"Tint", TTypeKind::tkInteger, "System.UITypes.TAlphaColor"},
      {"Guid", TTypeKind::tkRecord, "System.TGUID"},
      {"Owned", TTypeKind::tkClass, "fixture.TBase"},
      {"Stamp", TTypeKind::tkFloat, "System.TDateTime"},
      {"Day", TTypeKind::tkFloat, "System.TDate"},
      {"At", TTypeKind::tkFloat, "System.TTime"},
      {"Var", TTypeKind::tkVariant, "System.Variant"},
      {"Lines", TTypeKind::tkClass, "System.Classes.TStringList"},
  };
  rtl::TClass cls = TDerived::StaticClass();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.property);
    const rtl::TPropertyInfo* p = cls->GetProperty(c.property);
    // ASSERT ends the whole test here, before a missing property's null pointer is dereferenced
    // below. SCOPED_TRACE names the row that failed.
    ASSERT_NE(p, nullptr);
    // The streamed TypeKindName prints the actual kind by name when the enum comparison fails,
    // instead of a bare number.
    EXPECT_EQ(p->Kind(), c.kind) << rtl::TypeKindName(p->Kind());
    EXPECT_EQ(p->PropertyType()->QualifiedName(), c.qualifiedName);
    EXPECT_TRUE(p->PropertyType()->IsPublicType());
  }
  // Floats know their calendar meaning.
  auto meaning = [&](const char* p) {
    // As<TFloatTypeInfo>() is used without a null check, so every name passed to this lambda must
    // be a float-typed property.
    return cls->GetProperty(p)->PropertyType()->As<rtl::TFloatTypeInfo>()->Meaning();
  };
  // Ratio, Stamp, Day and At all report tkFloat, and Meaning() is what separates a plain double
  // from the date-time, date and time ones.
  EXPECT_EQ(meaning("Ratio"), rtl::TFloatMeaning::fmPlain);
  EXPECT_EQ(meaning("Stamp"), rtl::TFloatMeaning::fmDateTime);
  EXPECT_EQ(meaning("Day"), rtl::TFloatMeaning::fmDate);
  EXPECT_EQ(meaning("At"), rtl::TFloatMeaning::fmTime);
  // A class property's type is the class's description.
  EXPECT_EQ(cls->GetProperty("Child")->PropertyType(), TBase::StaticClass());
  // A class-kind property's PropertyType() is the very object StaticClass() returns, so pointers
  // compare equal. TClass itself is described as a class reference whose metaclass is TObject.
  EXPECT_EQ(rtl::TypeInfoOf<rtl::TClass>()->As<rtl::TClassRefTypeInfo>()->MetaclassType(),
            rtl::TObject::StaticClass());
  // Name() is the short name without a namespace, unlike QualifiedName() above: float maps to
  // Single and uint8_t to Byte.
  EXPECT_EQ(rtl::TypeInfoOf<float>()->Name(), "Single");
  EXPECT_EQ(rtl::TypeInfoOf<std::uint8_t>()->Name(), "Byte");
}

TEST(TypeDescription, PropertyOrders) {
  rtl::TClass cls = TDerived::StaticClass();
  // GetDeclaredProperties holds only TDerived's own properties. Only the first three are pinned,
  // in declaration order, and the rest are left unchecked.
  const auto own = Names(cls->GetDeclaredProperties());
  ASSERT_GE(own.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(own.begin(), own.begin() + 3),
            (std::vector<std::string>{"Letter", "WLetter", "Shade"}));

  // TBase's full list is exactly these three in this order, so the same vector can be matched
  // against slices of the derived lists.
  const std::vector<std::string> base{"Hidden", "Count", "Caption"};
  EXPECT_EQ(Names(TBase::StaticClass()->GetProperties()), base);

  // Own class first: the derived class's properties, then the base's.
  const auto ownFirst = Names(cls->GetProperties());
  EXPECT_EQ(ownFirst.front(), "Letter");
  // In own-first order the base's three come last, so the last three names equal the base list.
  EXPECT_EQ(std::vector<std::string>(ownFirst.end() - 3, ownFirst.end()), base);
  // Root ancestor first: the base's properties, then the derived class's.
  const auto rootFirst = Names(cls->GetPropertiesRootFirst());
  // Root-first order swaps the groups but not the order within a group: Hidden, Count, Caption
  // stay in sequence, and TDerived's first property, Letter, follows at index 3.
  EXPECT_EQ(std::vector<std::string>(rootFirst.begin(), rootFirst.begin() + 3), base);
  EXPECT_EQ(rootFirst[3], "Letter");
  // Both orders have the same number of entries and differ only in arrangement.
  EXPECT_EQ(rootFirst.size(), ownFirst.size());

  // Declaring class is kept.
  EXPECT_EQ(cls->GetProperty("Count")->Parent(), TBase::StaticClass());
  // Parent() is the declaring class. Count, looked up through TDerived, still reports TBase, while
  // Letter reports TDerived.
  EXPECT_EQ(cls->GetProperty("Letter")->Parent(), cls);
}

TEST(TypeDescription, LookupIgnoresCaseAndSeparatesPublished) {
  rtl::TClass cls = TDerived::StaticClass();
  // Lookup ignores case, but Name() returns the declared spelling "Count", not the spelling of the
  // query.
  ASSERT_NE(cls->GetProperty("cOuNt"), nullptr);
  EXPECT_EQ(cls->GetProperty("cOuNt")->Name(), "Count");
  EXPECT_EQ(cls->GetProperty("Nope"), nullptr);

  // GetProperty finds public and published members alike, and Visibility() is what tells them
  // apart.
  EXPECT_EQ(cls->GetProperty("Count")->Visibility(), TMemberVisibility::mvPublished);
  EXPECT_EQ(cls->GetProperty("Hidden")->Visibility(), TMemberVisibility::mvPublic);
  // HasPublishedProperty also ignores case, but it counts only published members. Hidden is found
  // by GetProperty and is still rejected here.
  EXPECT_TRUE(cls->HasPublishedProperty("count"));
  EXPECT_TRUE(cls->HasPublishedProperty("Shade"));
  EXPECT_FALSE(cls->HasPublishedProperty("Hidden"));  // public only
  EXPECT_FALSE(cls->HasPublishedProperty("Numbers"));

  const rtl::TPropertyInfo* hidden = cls->GetProperty("Hidden");
  // Hidden has a getter but no setter, which is the read-only shape. Count has a setter as well.
  EXPECT_TRUE(hidden->HasGetter());
  EXPECT_FALSE(hidden->HasSetter());
  EXPECT_TRUE(cls->GetProperty("Count")->HasSetter());
}

TEST(TypeDescription, AttributesAreQueriedByClass) {
  rtl::TClass cls = TDerived::StaticClass();
  const rtl::TPropertyInfo* caption = cls->GetProperty("Caption");
  // GetAttribute<T> returns the attached attribute object of class T, or null when there is none.
  // Its Text field is then readable.
  ASSERT_NE(caption->GetAttribute<TNote>(), nullptr);
  EXPECT_EQ(caption->GetAttribute<TNote>()->Text, "shown");
  EXPECT_TRUE(caption->HasAttribute<TW>());
  // Caption carries exactly two attributes: the TNote and the TW checked above.
  EXPECT_EQ(caption->GetAttributes().size(), 2u);
  EXPECT_TRUE(cls->GetProperty("Count")->HasAttribute<TW>());
  EXPECT_FALSE(cls->GetProperty("Count")->HasAttribute<TNote>());
  EXPECT_FALSE(cls->GetProperty("Shade")->HasAttribute<TW>());
  // Class attributes sit on the class that declares them.
  ASSERT_NE(TBase::StaticClass()->GetAttribute<TNote>(), nullptr);
  EXPECT_EQ(TBase::StaticClass()->GetAttribute<TNote>()->Text, "base class");
  // Class attributes are not found through a subclass. TDerived gets null for TNote even though
  // its parent TBase carries one.
  EXPECT_EQ(cls->GetAttribute<TNote>(), nullptr);
}

TEST(TypeDescription, FieldsInOrderWithVisibilityReadAsValues) {
  TDerived d;
  // Setting 9 makes the FCount read below differ from its default.
  d.SetCount(9);
  rtl::TClass cls = TDerived::StaticClass();
  std::vector<std::string> names;
  for (auto f : cls->GetFields()) names.push_back(f->Name());
  // GetFields lists private and public fields together in one fixed order.
  EXPECT_EQ(names, (std::vector<std::string>{"FSecret", "Text", "FCount", "FCaption"}));

  // Field lookup ignores case, and private fields are reachable through the description.
  const rtl::TFieldInfo* secret = cls->GetField("fsecret");
  ASSERT_NE(secret, nullptr);
  EXPECT_EQ(secret->Visibility(), TMemberVisibility::mvPrivate);
  // FSecret is read as 42 through the description, with no accessor on the class.
  EXPECT_EQ(secret->GetValue(&d).AsInteger(), 42);
  EXPECT_EQ(cls->GetField("FCount")->GetValue(&d).AsInteger(), 9);
  EXPECT_EQ(cls->GetField("Text")->Visibility(), TMemberVisibility::mvPublic);

  // The field write bypasses SetCount, yet Count() then reports 11, so the getter reads this same
  // field.
  cls->GetField("FCount")->SetValue(&d, rtl::TValue::From(11));
  EXPECT_EQ(d.Count(), 11);
}

TEST(TypeDescription, OwningReferenceReadsAsObjectAndIsReadOnly) {
  TDerived d;
  const rtl::TPropertyInfo* p = TDerived::StaticClass()->GetProperty("Owned");
  // Owned is held through a smart pointer. The property reads as the raw object that get()
  // returns, and reports itself not writable.
  EXPECT_FALSE(p->IsWritable());
  EXPECT_EQ(p->GetValue(&d).AsObject(), d.Owned.get());
  // Even a null write throws ERttiError; the owned object is neither replaced nor released through
  // the property.
  EXPECT_THROW(p->SetValue(&d, rtl::TValue::From<TBase*>(nullptr)), rtl::ERttiError);
}

TEST(TypeDescription, DuplicateMemberNamesFailWhenDescribed) {
  // A scratch class description is filled by the builder below, so the clashes never touch a real
  // class.
  rtl::TClassInfo info("TScratch", "fixture", rtl::detail::ObjectOps(), {});
  rtl::TClassBuilder<TBase> b(info);
  b.Property("Count", &TBase::Count);
  // Clashes are checked ignoring case and at the moment of adding. COUNT collides with Count even
  // with a different accessor pair, and Property itself throws.
  EXPECT_THROW(b.Property("COUNT", &TBase::Count, &TBase::SetCount), rtl::ERttiError);
  b.Method("Changed", &TBase::Changed);
  // Methods follow the same rule: "changed" collides with "Changed".
  EXPECT_THROW(b.Method("changed", &TBase::Changed), rtl::ERttiError);
}

TEST(TypeDescription, DescribedTypesAreListedAndFoundByQualifiedName) {
  // FindType takes the namespace-qualified form "namespace.Name".
  EXPECT_EQ(rtl::FindType("fixture.TDerived"), TDerived::StaticClass());
  // An enumeration is described when first used.
  const rtl::TTypeInfo* shade = rtl::TypeInfoOf<TShade>();
  // The qualified-name lookup ignores case as well.
  EXPECT_EQ(rtl::FindType("FIXTURE.TSHADE"), shade);
  // GetDescribedClasses returns a vector of class pointers, searched below with std::find by
  // pointer identity.
  const auto classes = rtl::GetDescribedClasses();
  // Described at load time without being used first.
  EXPECT_NE(std::find(classes.begin(), classes.end(), TNeedsArg::StaticClass()), classes.end());
  EXPECT_NE(std::find(classes.begin(), classes.end(), rtl::TComponent::StaticClass()), classes.end());
}

TEST(TypeDescription, StringListsAreReflectedPersistents) {
  rtl::TClass sl = rtl::TStringList::StaticClass();
  // TStringList descends from TStrings, and InheritsFrom also walks the further step up to
  // TPersistent.
  EXPECT_EQ(sl->ClassParent(), rtl::TStrings::StaticClass());
  EXPECT_TRUE(sl->InheritsFrom(rtl::TPersistent::StaticClass()));
  // TStrings has no constructor entry, so it cannot be created through its description.
  // TStringList can.
  EXPECT_FALSE(rtl::TStrings::StaticClass()->HasConstructor());  // abstract
  // Create returns an owning pointer to the TObject part. The static_cast relies on sl describing
  // TStringList.
  auto list = sl->Create();
  auto* strings = static_cast<rtl::TStringList*>(list.get());
  // Setting Text to "a\nb\n" splits at each line break. The trailing newline adds no empty third
  // line, so Count is 2.
  sl->GetProperty("Text")->SetValue(strings, rtl::TValue::From(std::string("a\nb\n")));
  EXPECT_EQ(strings->Count(), 2);
  EXPECT_EQ(sl->GetProperty("count")->GetValue(strings).AsInteger(), 2);
  // CommaText joins the same two lines with a comma.
  EXPECT_EQ(sl->GetProperty("CommaText")->GetValue(strings).AsString(), "a,b");
  // An enum property takes a value of its enum type, and reading it back as text gives the
  // identifier name.
  sl->GetProperty("Duplicates")->SetValue(strings, rtl::TValue::From(rtl::TDuplicates::dupError));
  EXPECT_EQ(strings->Duplicates(), rtl::TDuplicates::dupError);
  EXPECT_EQ(sl->GetProperty("Duplicates")->GetValue(strings).ToString(), "dupError");

  // Assign through the persistent interface takes another list's lines.
  rtl::TStringList copy;
  // Assign is called through a TPersistent pointer, so the copy goes through the persistent
  // interface.
  copy.Assign(static_cast<const rtl::TPersistent*>(strings));
  EXPECT_EQ(copy.Text(), "a\nb\n");
  fixture::TBase other;
  // A TBase is not a string list, so Assign refuses it with EConvertError.
  EXPECT_THROW(copy.Assign(&other), rtl::EConvertError);
}

// A class whose TObject part is not its first base: TWatch and the cloud
// logger have this shape.
namespace {
// TOther comes first in TMixed's base list. The TObject part therefore need not start at the
// object's own address, which the test below asserts.
struct TOther {
  virtual ~TOther() = default;
  int Pad = 1;
};
class TMixed : public TOther, public rtl::TObject {
  RTL_CLASS(TMixed, rtl::TObject)
 public:
  int Count() const { return FCount; }
  void SetCount(int v) { FCount = v; }
  // Starts at 42 so that reads can be checked without a prior write.
  int FCount = 42;
};
}  // namespace
// FCount is described as a public field, and Count as a published property with both getter and
// setter.
RTL_DESCRIBE(TMixed, "fixture") {
  c.Public().Field("FCount", &TMixed::FCount);
  c.Published().Property("Count", &TMixed::Count, &TMixed::SetCount);
}

TEST(TypeDescription, MembersOfAMixedBaseClassReadTheObjectWhicheverPointerIsGiven) {
  TMixed m;
  rtl::TObject* asObject = &m;
  // The test only means something when the two pointers differ. If they were equal the test would
  // prove nothing, so it stops here.
  ASSERT_NE(static_cast<void*>(asObject), static_cast<void*>(&m));  // the case under test
  const rtl::TPropertyInfo* p = TMixed::StaticClass()->GetProperty("Count");
  const rtl::TFieldInfo* f = TMixed::StaticClass()->GetField("FCount");
  // Both the TMixed pointer and the TObject pointer read 42, so the description finds FCount from
  // either starting address.
  EXPECT_EQ(p->GetValue(&m).AsInteger(), 42);
  EXPECT_EQ(p->GetValue(asObject).AsInteger(), 42);
  EXPECT_EQ(f->GetValue(&m).AsInteger(), 42);
  p->SetValue(&m, rtl::TValue::From(7));
  EXPECT_EQ(m.FCount, 7);
  // A field write through the TObject pointer lands on FCount. Pad still reads 1, so nothing was
  // written at TOther's place.
  f->SetValue(asObject, rtl::TValue::From(8));
  EXPECT_EQ(m.FCount, 8);
  EXPECT_EQ(m.Pad, 1);  // the other base is untouched
}

TEST(TypeDescription, ClassMembersAndRecordFieldsAreNotMixedUp) {
  TMixed m;
  const rtl::TPropertyInfo* count = TMixed::StaticClass()->GetProperty("Count");
  // GetRecordValue is meant for record instances, so a class property used that way throws
  // ERttiError.
  EXPECT_THROW(count->GetRecordValue(&m), rtl::ERttiError);  // a class member as a record field

  TPoint3 pt;
  pt.X = 3;
  // A record field is found through the record type's description, not through any class.
  const rtl::TFieldInfo* x = rtl::TypeInfoOf<TPoint3>()->As<rtl::TRecordTypeInfo>()->GetField("X");
  EXPECT_EQ(x->GetRecordValue(&pt).AsInteger(), 3);
  // SetRecordValue writes straight into pt, so pt.X changes in place.
  x->SetRecordValue(&pt, rtl::TValue::From(4));
  EXPECT_EQ(pt.X, 4);
  // The reverse misuse also throws: a record field read through GetValue on an object.
  EXPECT_THROW(x->GetValue(&m), rtl::ERttiError);  // a record field on an object
}

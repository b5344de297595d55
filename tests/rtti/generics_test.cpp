// Generic lists and dictionaries: names, ownership and value access.
#include <gtest/gtest.h>

#include "rtl/Generics.h"
#include "tests/rtti/Fixture.h"

using namespace fixture;
using rtl::TValue;

namespace {
// Counts live instances to show what an owning container frees.
class TTracked : public rtl::TObject {
  RTL_CLASS(TTracked, rtl::TObject)
 public:
  TTracked() { ++live; }
  ~TTracked() override { --live; }
  // The counter is shared by every test, so each test compares against a saved value, not against
  // zero.
  static inline int live = 0;
};

// A described class derived from a generic list instance, used to check the parent chain.
class TTrackedList : public rtl::TObjectList<TTracked> {
  RTL_CLASS(TTrackedList, rtl::TObjectList<TTracked>)
};
}  // namespace

RTL_DESCRIBE(TTracked, "fixture") {}
RTL_DESCRIBE(TTrackedList, "fixture") {}

TEST(Generics, ClassNamesCarryTheirArguments) {
  struct Case {
    rtl::TClass cls;
    const char* name;
  };
  const Case cases[] = {
      {rtl::generics::TList<int>::StaticClass(), "TList<System.Integer>"},
      {rtl::generics::TList<std::string>::StaticClass(), "TList<System.string>"},
      {rtl::generics::TList<double>::StaticClass(), "TList<System.Double>"},
      {rtl::TObjectList<TBase>::StaticClass(), "TObjectList<fixture.TBase>"},
      {rtl::TDictionary<std::string, int>::StaticClass(), "TDictionary<System.string,System.Integer>"},
      {rtl::TObjectDictionary<std::string, TBase*>::StaticClass(),
       "TObjectDictionary<System.string,fixture.TBase>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.cls->Name(), c.name);
    // A generic class's own name carries its arguments as qualified type names. The qualified name
    // adds the System.Generics.Collections prefix.
    EXPECT_EQ(c.cls->QualifiedName(), std::string("System.Generics.Collections.") + c.name);
  }
  // The chain: TObjectList<T> descends from TList<T>, a derived list from both.
  rtl::TClass derived = TTrackedList::StaticClass();
  // The chain runs TTrackedList, then TObjectList<TTracked>, then TList<TTracked>.
  EXPECT_EQ(derived->ClassParent()->Name(), "TObjectList<fixture.TTracked>");
  EXPECT_EQ(derived->ClassParent()->ClassParent()->Name(), "TList<fixture.TTracked>");
  using TOwningDictionary = rtl::TObjectDictionary<std::string, TBase*>;
  EXPECT_EQ(TOwningDictionary::StaticClass()->ClassParent()->Name(),
            "TDictionary<System.string,fixture.TBase>");
  // An instance reports the most derived class name, not that of its generic base.
  TTrackedList list;
  EXPECT_EQ(list.ClassName(), "TTrackedList");
}

TEST(Generics, ListPropertyIsTheElementArray) {
  rtl::generics::TList<int> list;
  list.Add(3);
  list.Add(4);
  rtl::TClass cls = list.ClassType();
  // List exposes the elements as one dynamic array, and it is public, not published.
  const rtl::TPropertyInfo* items = cls->GetProperty("List");
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(items->Visibility(), rtl::TMemberVisibility::mvPublic);
  TValue v = items->GetValue(&list);
  EXPECT_EQ(v.Kind(), rtl::TTypeKind::tkDynArray);
  EXPECT_EQ(v.GetArrayLength(), 2u);
  EXPECT_EQ(v.GetArrayElement(1).AsInteger(), 4);
  EXPECT_EQ(cls->GetProperty("Count")->GetValue(&list).AsInteger(), 2);

  // Items through the value interface, without knowing the element type.
  rtl::IValueList* values = &list;
  // The plain pointer conversion above shows TList<int> implements IValueList. ItemType reports
  // int's description.
  EXPECT_EQ(values->ItemType(), rtl::TypeInfoOf<int>());
  values->AddItemValue(TValue::From(5));
  // A string does not convert to int, so AddItemValue throws instead of adding.
  EXPECT_THROW(values->AddItemValue(TValue::From(std::string("x"))), rtl::EInvalidCast);
  EXPECT_EQ(values->GetItemValue(2).AsInteger(), 5);
  // ClearItems empties the list through the interface.
  values->ClearItems();
  EXPECT_EQ(list.Count(), 0);
}

TEST(Generics, ObjectListOwnsOrNot) {
  // The counter is saved first, because other tests change it too.
  const int before = TTracked::live;
  {
    rtl::TObjectList<TTracked> owning;
    owning.Add(std::make_unique<TTracked>());
    owning.Add(std::make_unique<TTracked>());
    auto* third = new TTracked;  // NOLINT: handed to the owning list below
    // A raw pointer passed as a value is taken over by the owning list. The reference dynamic_cast
    // would throw if the list did not implement IValueList.
    dynamic_cast<rtl::IValueList&>(owning).AddItemValue(TValue::From(third));
    EXPECT_EQ(TTracked::live, before + 3);
    // Delete frees the object in an owning list, so the live count drops by one.
    owning.Delete(0);
    EXPECT_EQ(TTracked::live, before + 2);
    // Extract removes the item without freeing it, and kept now owns it. Count falls to 1 while
    // live stays at +2.
    std::unique_ptr<TTracked> kept(owning.Extract(third));
    EXPECT_EQ(owning.Count(), 1);
    // Storing the object that is already in the slot must not free it.
    owning.SetItems(0, owning.Items(0));  // the same object stays alive
    EXPECT_EQ(TTracked::live, before + 2);
  }
  // At scope end the list frees its last item, and kept frees the extracted one.
  EXPECT_EQ(TTracked::live, before);

  TTracked a;
  {
    // Passing false turns ownership off, so a outlives the list.
    rtl::TObjectList<TTracked> borrowing(false);
    borrowing.Add(&a);
    EXPECT_FALSE(borrowing.OwnsObjects());
  }
  // a is still alive after the non-owning list is gone, hence +1.
  EXPECT_EQ(TTracked::live, before + 1);
}

TEST(Generics, DictionaryAndOwningDictionary) {
  rtl::TDictionary<std::string, int> d;
  d.Add("b", 2);
  d.Add("a", 1);
  // Add refuses an existing key with EListError, while AddOrSetValue replaces the value.
  EXPECT_THROW(d.Add("a", 9), rtl::EListError);
  d.AddOrSetValue("a", 10);
  int v = 0;
  EXPECT_TRUE(d.TryGetValue("a", v));
  EXPECT_EQ(v, 10);
  // A missing key makes TryGetValue return false, and Items throw EListError.
  EXPECT_FALSE(d.TryGetValue("zz", v));
  EXPECT_THROW(d.Items("zz"), rtl::EListError);
  // Keys come out as a then b, although b was added first.
  EXPECT_EQ(d.Keys(), (std::vector<std::string>{"a", "b"}));

  std::vector<std::string> seen;
  // ForEachPair walks the same order, passing key and value as TValues. The value text comes from
  // ToString.
  static_cast<rtl::IValueDictionary&>(d).ForEachPair(
      [&](const TValue& k, const TValue& val) { seen.push_back(k.AsString() + "=" + val.ToString()); });
  EXPECT_EQ(seen, (std::vector<std::string>{"a=10", "b=2"}));

  const int before = TTracked::live;
  {
    rtl::TObjectDictionary<std::string, TTracked*> owning;
    owning.Add("x", new TTracked);  // NOLINT: the dictionary owns its values
    // Replacing the value for "x" frees the old object, so only one is alive.
    owning.AddOrSetValue("x", new TTracked);  // NOLINT: replaces and frees the old one
    EXPECT_EQ(TTracked::live, before + 1);
    owning.Add("y", new TTracked);  // NOLINT
    // Remove frees the removed value.
    owning.Remove("y");
    EXPECT_EQ(TTracked::live, before + 1);
  }
  EXPECT_EQ(TTracked::live, before);
}

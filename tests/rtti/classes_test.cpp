// Base classes: components with owner and names, collections, pointer lists.
#include <gtest/gtest.h>

#include "tests/rtti/Fixture.h"

using namespace fixture;

// Names are compared without regard to case, so "alpha" clashes with "Alpha", and a name
// containing a blank is refused; an empty name finds nothing. b's index is 1 because it was the
// second component created.
TEST(Components, OwnerFreesOwnedAndNamesAreUnique) {
  auto owner = rtl::Create<rtl::TComponent>();
  auto* a = rtl::CreateComponent<TPart>(*owner);
  auto* b = rtl::CreateComponent<TPart>(*owner);
  a->SetName("Alpha");
  EXPECT_EQ(owner->FindComponent("ALPHA"), a);
  EXPECT_EQ(owner->FindComponent(""), nullptr);
  EXPECT_THROW(b->SetName("alpha"), rtl::EComponentError);
  EXPECT_THROW(b->SetName("not valid"), rtl::EComponentError);
  b->SetName("Beta");
  EXPECT_EQ(b->ComponentIndex(), 1);

  // A component freed by its holder leaves the owner.
  std::unique_ptr<rtl::TComponent> taken(b);
  // Once it is removed from the owner, b is freed only by the unique_ptr, so the owner's count
  // drops to 1 and the owner never frees b itself.
  owner->RemoveComponent(b);
  EXPECT_EQ(owner->ComponentCount(), 1);
  taken.reset();
  {
    auto* c = rtl::CreateComponent<TPart>(*owner);
    delete c;  // NOLINT: deleting an owned component detaches it
  }
  EXPECT_EQ(owner->ComponentCount(), 1);
  owner.reset();  // frees Alpha
}

TEST(Components, NameAndTagArePublished) {
  // Name and Tag appear among the published properties and Owner does not; writing Name through
  // the property object reaches x, as x.Name() then shows.
  rtl::TClass c = rtl::TComponent::StaticClass();
  EXPECT_TRUE(c->HasPublishedProperty("Name"));
  EXPECT_TRUE(c->HasPublishedProperty("Tag"));
  EXPECT_FALSE(c->HasPublishedProperty("Owner"));
  rtl::TComponent x;
  c->GetProperty("Name")->SetValue(&x, rtl::TValue::From(std::string("Named")));
  EXPECT_EQ(x.Name(), "Named");
}

TEST(Collections, ItemsBelongToTheirCollection) {
  // The collection creates items of the class it was given, so Add returns the base item type and
  // the result needs a cast. Deleting an item directly removes it from its collection and
  // renumbers the rest, which moves r1 to index 0. A class that is not a collection item is
  // refused when the collection is constructed.
  rtl::TCollection rows(TRow::StaticClass());
  auto* r0 = static_cast<TRow*>(rows.Add());
  auto* r1 = static_cast<TRow*>(rows.Add());
  EXPECT_EQ(r1->Index(), 1);
  EXPECT_EQ(rows.FindItemID(r1->ID()), r1);
  delete r0;  // NOLINT: an item freed directly leaves its collection
  EXPECT_EQ(rows.Count(), 1);
  EXPECT_EQ(r1->Index(), 0);
  rows.Delete(0);
  EXPECT_EQ(rows.Count(), 0);
  EXPECT_THROW(rows.Items(0), rtl::EListError);
  EXPECT_THROW(rtl::TCollection{TBase::StaticClass()}, rtl::EListError);
}

TEST(Persistent, AssignWithoutSupportFails) {
  // Assign on a class without its own support throws EConvertError, naming both the source class
  // and the target class; a null source fails as well.
  TBase a, b;
  try {
    a.Assign(&b);
    FAIL();
  } catch (const rtl::EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TBase to a TBase");
  }
  EXPECT_THROW(a.Assign(nullptr), rtl::EConvertError);
}

TEST(PointerList, BasicOperations) {
  // TList stores untyped pointers, nullptr included. The trace is [&x,&y] → Insert → [null,&x,&y]
  // → Exchange(0,2) → [&y,&x,null]. Remove returns the index it removed from, 1, and returns -1
  // once the pointer is gone.
  rtl::TList l;
  int x = 0, y = 0;
  l.Add(&x);
  l.Add(&y);
  l.Insert(0, nullptr);
  EXPECT_EQ(l.Count(), 3);
  EXPECT_EQ(l.IndexOf(&y), 2);
  l.Exchange(0, 2);
  EXPECT_EQ(l.First(), &y);
  EXPECT_EQ(l.Remove(&x), 1);
  EXPECT_EQ(l.Remove(&x), -1);
  EXPECT_THROW(l.Items(5), rtl::EListError);
  EXPECT_TRUE(rtl::TList::StaticClass()->InheritsFrom("TList"));
}

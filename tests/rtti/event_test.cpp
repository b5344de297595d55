// Events bound to methods, and creating objects through their descriptions.
#include <gtest/gtest.h>

#include "tests/rtti/Fixture.h"

using namespace fixture;
using rtl::TValue;

TEST(Events, CallCompareAndRecoverMethodName) {
  TDerived d, other;
  // The event pairs an object with a member function. Calling it passes the argument on as the
  // sender, which Poked records.
  rtl::TNotifyEvent e(&d, &TDerived::Poked);
  ASSERT_TRUE(e.Assigned());
  e(&other);
  EXPECT_EQ(d.lastSender, &other);

  // Equality needs the same object and the same method, as the two negative cases show.
  EXPECT_EQ(e, rtl::TNotifyEvent(&d, &TDerived::Poked));
  EXPECT_FALSE(e == rtl::TNotifyEvent(&other, &TDerived::Poked));  // other object
  EXPECT_FALSE(e == rtl::TNotifyEvent(&d, &TBase::Changed));       // other method
  // A default-constructed event and one built from nullptr are both unassigned, and they compare
  // equal.
  EXPECT_EQ(rtl::TNotifyEvent(), rtl::TNotifyEvent(nullptr));

  // MethodName finds the bound code among the object's published methods, including inherited ones
  // like Changed. An unassigned event gives "".
  EXPECT_EQ(e.MethodName(), "Poked");
  EXPECT_EQ(rtl::TNotifyEvent(&d, &TBase::Changed).MethodName(), "Changed");  // inherited
  EXPECT_EQ(rtl::TNotifyEvent().MethodName(), "");
  // Calling an unassigned event throws EEventError; it is not a silent no-op.
  EXPECT_THROW(rtl::TNotifyEvent()(nullptr), rtl::EEventError);

  // Public (not published) methods are not found by name.
  rtl::TEvent<int(int)> twice(&d, &TDerived::Twice);
  EXPECT_EQ(twice(21), 42);
  // Twice is public but not published, so the call works while its name cannot be recovered.
  EXPECT_EQ(twice.MethodName(), "");
}

TEST(Events, BindByNameThroughTheDescription) {
  TDerived d;
  // FromMethodName resolves the name through the description and ignores case.
  auto e = rtl::TNotifyEvent::FromMethodName(&d, "CHANGED");
  ASSERT_TRUE(e.Assigned());
  e(nullptr);
  EXPECT_EQ(d.changes, 1);
  // A missing name, or a method whose signature differs from the event's, yields an unassigned
  // event rather than an error. Poked cannot bind to int(int).
  EXPECT_FALSE(rtl::TNotifyEvent::FromMethodName(&d, "Missing").Assigned());
  // A signature mismatch does not bind.
  EXPECT_FALSE((rtl::TEvent<int(int)>::FromMethodName(&d, "Poked").Assigned()));

  // An event property written and read as a value of method kind.
  const rtl::TPropertyInfo* p = TDerived::StaticClass()->GetProperty("OnChange");
  auto mt = p->PropertyType()->As<rtl::TMethodTypeInfo>();
  ASSERT_NE(mt, nullptr);
  // Default gives an empty value of method type mt. Bind then writes the object and code into its
  // raw storage.
  TValue v = TValue::Default(mt);
  // MethodAddress's result is dereferenced unchecked, so Poked must be a published method of d.
  ASSERT_TRUE(mt->Bind(v.GetReferenceToRawData(), &d, *d.MethodAddress("Poked")));
  p->SetValue(&d, v);
  ASSERT_TRUE(d.OnChange.Assigned());
  EXPECT_EQ(d.OnChange.MethodName(), "Poked");
  TValue back = p->GetValue(&d);
  EXPECT_EQ(mt->MethodName(back.GetReferenceToRawData()), "Poked");
  // Read back as text, a method value is its method name.
  EXPECT_EQ(back.ToString(), "Poked");
  EXPECT_EQ(back.AsType<rtl::TNotifyEvent>(), d.OnChange);
  // Code() yields the bound code, and the object's MethodName maps that code back to "Poked".
  EXPECT_EQ(d.MethodName(d.OnChange.Code()), "Poked");
}

TEST(Creation, ByDescriptionRunsAfterConstructionOnce) {
  // Creating through the description runs the after-construction hook once. Plain construction, as
  // checked below, leaves the count at 0.
  auto o = TDerived::StaticClass()->Create();
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->ClassName(), "TDerived");
  EXPECT_EQ(static_cast<TDerived*>(o.get())->afterConstructionRuns, 1);
  EXPECT_EQ(rtl::Create<TBase>()->afterConstructionRuns, 1);
  EXPECT_EQ(TBase().afterConstructionRuns, 0);  // plain construction does not run it

  EXPECT_FALSE(TNeedsArg::StaticClass()->HasConstructor());
  // Without a constructor entry, Create throws ERttiError.
  EXPECT_THROW(TNeedsArg::StaticClass()->Create(), rtl::ERttiError);
}

TEST(Creation, ComponentAndCollectionItemConstructors) {
  rtl::TClass part = TPart::StaticClass();
  EXPECT_TRUE(part->HasComponentConstructor());
  EXPECT_FALSE(part->HasItemConstructor());
  EXPECT_FALSE(TBase::StaticClass()->HasComponentConstructor());

  rtl::TComponent owner;
  // CreateComponent passes the owner in. The owner lists the new component, and its hook still
  // runs once.
  rtl::TComponent* c = part->CreateComponent(owner);
  EXPECT_EQ(c->Owner(), &owner);
  EXPECT_EQ(static_cast<TPart*>(c)->afterConstructionRuns, 1);
  EXPECT_EQ(owner.ComponentCount(), 1);
  EXPECT_THROW(TBase::StaticClass()->CreateComponent(owner), rtl::ERttiError);

  // The collection is bound to TRow, so Add creates TRow items, and each item points back to its
  // collection.
  rtl::TCollection rows(TRow::StaticClass());
  EXPECT_TRUE(TRow::StaticClass()->HasItemConstructor());
  rtl::TCollectionItem* item = rows.Add();
  EXPECT_EQ(item->ClassName(), "TRow");
  EXPECT_EQ(item->Collection(), &rows);
  // Index is zero-based: the second item, made through CreateItem, gets 1.
  EXPECT_EQ(TRow::StaticClass()->CreateItem(rows)->Index(), 1);
  EXPECT_EQ(rows.Count(), 2);
}

TEST(ClassRegistry, RegisterFindAndCreateByName) {
  // Being described does not make a class registered; GetClass sees only registered classes.
  EXPECT_EQ(rtl::GetClass("TRow"), nullptr);  // described is not registered
  rtl::RegisterClasses({TRow::StaticClass(), TPart::StaticClass()});
  // Registering the same class again is accepted without error.
  rtl::RegisterClass(TRow::StaticClass());  // again: harmless
  // GetClass takes the short name in any case, or the qualified name.
  EXPECT_EQ(rtl::GetClass("trow"), TRow::StaticClass());
  EXPECT_EQ(rtl::GetClass("fixture.TPart"), TPart::StaticClass());
  EXPECT_EQ(rtl::FindClass("TPart")->Create()->ClassName(), "TPart");
  try {
    // Where GetClass returns null, FindClass throws, with the message checked below.
    rtl::FindClass("TMissing");
    FAIL() << "expected ERttiError";
  } catch (const rtl::ERttiError& e) {
    EXPECT_EQ(e.Message(), "Class TMissing not found");
  }
  // Another class under a registered name is refused.
  rtl::TClassInfo impostor("TRow", "elsewhere", rtl::detail::ObjectOps(), {});
  // A different class description that uses an already registered short name is refused.
  EXPECT_THROW(rtl::RegisterClass(&impostor), rtl::ERttiError);
  // Unregistering both returns the registry to how this test found it, which the final GetClass
  // confirms.
  rtl::UnRegisterClass(TRow::StaticClass());
  rtl::UnRegisterClass(TPart::StaticClass());
  EXPECT_EQ(rtl::GetClass("TRow"), nullptr);
}

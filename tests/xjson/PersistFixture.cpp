/*
 * Registers the fixture classes by name and describes the published properties of each, which is
 * what the persistence writer and reader walk. RegisterFixtureClasses has to run before any read
 * that names these classes in "$type", since objects are made by class name. A property given only
 * a getter (Lines, Child, Font, Picture and the containers) exposes an object its owner keeps, and
 * a read fills that object in place. The order of properties here does not set the order of
 * written members: TSample's JSON lists Caption first, by name.
 */
#include "tests/xjson/PersistFixture.h"

namespace persist {

void RegisterFixtureClasses() {
  rtl::RegisterClasses({TChild::StaticClass(), TNote::StaticClass(), TSample::StaticClass(), TScalars::StaticClass(),
                        TItem::StaticClass(), THolder::StaticClass(), TWide::StaticClass(),
                        TPart::StaticClass(), TRow::StaticClass()});
}

}  // namespace persist

using namespace persist;

RTL_DESCRIBE(TChild, "persist") { c.Published().Property("Value", &TChild::Value, &TChild::Value); }

RTL_DESCRIBE(TNote, "persist") {
  c.Published().Property("Value", &TNote::Value, &TNote::Value).Property("Name", &TNote::Name, &TNote::Name);
}

// Clicked is published as a method so that events aimed at a root TSample can be written and read
// by that name.
RTL_DESCRIBE(TSample, "persist") {
  c.Published()
      .Property("Tint", &TSample::Tint, &TSample::Tint)
      .Property("Ratio", &TSample::Ratio, &TSample::Ratio)
      .Property("OnClick", &TSample::OnClick, &TSample::OnClick)
      .Property("Lines", &TSample::Lines)
      .Property("Kind", &TSample::Kind, &TSample::Kind)
      .Property("Enabled", &TSample::Enabled, &TSample::Enabled)
      .Property("Count", &TSample::Count, &TSample::Count)
      .Property("Child", &TSample::Child)
      .Property("Caption", &TSample::Caption, &TSample::Caption)
      .Method("Clicked", &TSample::Clicked);
}

RTL_DESCRIBE(TScalars, "persist") {
  c.Published()
      .Property("Shade", &TScalars::Shade, &TScalars::Shade)
      .Property("Cardinal", &TScalars::Cardinal, &TScalars::Cardinal)
      .Property("Letter", &TScalars::Letter, &TScalars::Letter)
      .Property("Kinds", &TScalars::Kinds, &TScalars::Kinds)
      .Property("Font", &TScalars::Font)
      .Property("Picture", &TScalars::Picture);
}

RTL_DESCRIBE(TItem, "persist") { c.Published().Property("Label", &TItem::Label, &TItem::Label); }

RTL_DESCRIBE(TPart, "persist") { c.Published().Property("Size", &TPart::Size, &TPart::Size); }

RTL_DESCRIBE(TRow, "persist") { c.Published().Property("Label", &TRow::Label, &TRow::Label); }

RTL_DESCRIBE(THolder, "persist") {
  c.Published()
      .Property("Items", &THolder::Items)
      .Property("Names", &THolder::Names)
      .Property("Values", &THolder::Values)
      .Property("Numbers", &THolder::Numbers)
      .Property("Map", &THolder::Map)
      .Property("Rows", &THolder::Rows);
}

// Big is a list of Int64, a kind the writer refuses with an exception and the reader logs and
// skips.
RTL_DESCRIBE(TWide, "persist") { c.Published().Property("Big", &TWide::Big); }

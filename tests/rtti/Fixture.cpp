/*
 * Registers the reflection descriptions of the fixture classes. Each RTL_DESCRIBE block chains
 * builder calls, and Private, Public or Published sets the visibility for the calls after it. With
 * attaches an attribute to the member declared just before it, or to the class itself when it
 * comes first. Getter-only properties are read-only, and a data member given as both getter and
 * setter is read and written directly.
 */
#include "tests/rtti/Fixture.h"

namespace fixture {

RTL_DESCRIBE(TBase, "fixture") {
  c.With(TNote("base class"));
  // The private fields are registered by member pointer, so reflection can reach FCount and
  // FCaption even though the class hides them.
  c.Private().Field("FCount", &TBase::FCount).Field("FCaption", &TBase::FCaption);
  // Hidden has only a getter and sits in the public section, so it is readable through reflection
  // but not among the published properties.
  c.Public().Property("Hidden", &TBase::Hidden);
  c.Published()
      .Property("Count", &TBase::Count, &TBase::SetCount).With(TW())
      .Property("Caption", &TBase::Caption, &TBase::SetCaption).With(TNote("shown")).With(TW())
      .Method("Changed", &TBase::Changed);
}

RTL_DESCRIBE(TDerived, "fixture") {
  c.Private().Field("FSecret", &TDerived::FSecret);
  c.Public().Field("Text", &TDerived::Text);
  // Each published property below passes the same data-member pointer as getter and setter, so
  // reading and writing go straight to the field.
  c.Published()
      .Property("Letter", &TDerived::Letter, &TDerived::Letter)
      .Property("WLetter", &TDerived::WLetter, &TDerived::WLetter)
      .Property("Shade", &TDerived::Shade, &TDerived::Shade)
      .Property("Ratio", &TDerived::Ratio, &TDerived::Ratio)
      .Property("Short", &TDerived::Short, &TDerived::Short)
      .Property("Shades", &TDerived::Shades, &TDerived::Shades)
      .Property("Child", &TDerived::Child, &TDerived::Child)
      .Property("OnChange", &TDerived::OnChange, &TDerived::OnChange)
      .Property("Wide", &TDerived::Wide, &TDerived::Wide)
      .Property("Ansi", &TDerived::Ansi, &TDerived::Ansi);
  // Text is described twice here, once as a public field and once as a public property over the
  // same member.
  c.Public()
      .Property("Fixed", &TDerived::Fixed, &TDerived::Fixed)
      .Property("Point", &TDerived::Point, &TDerived::Point)
      .Property("Thing", &TDerived::Thing, &TDerived::Thing)
      .Property("Big", &TDerived::Big, &TDerived::Big)
      .Property("Numbers", &TDerived::Numbers, &TDerived::Numbers)
      .Property("Text", &TDerived::Text, &TDerived::Text)
      .Property("Meta", &TDerived::Meta, &TDerived::Meta)
      .Property("Ptr", &TDerived::Ptr, &TDerived::Ptr)
      .Property("Proc", &TDerived::Proc, &TDerived::Proc)
      .Property("Counted", &TDerived::Counted, &TDerived::Counted)
      .Property("Flag", &TDerived::Flag, &TDerived::Flag)
      .Property("Tint", &TDerived::Tint, &TDerived::Tint)
      .Property("Guid", &TDerived::Guid, &TDerived::Guid)
      .Property("Owned", &TDerived::Owned)
      .Property("Stamp", &TDerived::Stamp, &TDerived::Stamp)
      .Property("Day", &TDerived::Day, &TDerived::Day)
      .Property("At", &TDerived::At, &TDerived::At)
      .Property("Var", &TDerived::Var, &TDerived::Var)
      .Property("Lines", +[](const TDerived& d) { return const_cast<rtl::TStringList*>(&d.Lines); });
  c.Published().Method("Poked", &TDerived::Poked);
  c.Public().Method("Twice", &TDerived::Twice);
}

// TPart only registers its class; TNeedsArg exposes V as a getter-only public property.
RTL_DESCRIBE(TPart, "fixture") {}
RTL_DESCRIBE(TRow, "fixture") { c.Published().Property("Width", &TRow::Width, &TRow::Width); }
RTL_DESCRIBE(TNeedsArg, "fixture") { c.Public().Property("V", &TNeedsArg::V); }

}  // namespace fixture

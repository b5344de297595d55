/*
 * Declares the fixture types that the reflection tests inspect: an enum and its set, two records,
 * a distinct integer type, an interface, two attributes, and classes built on TPersistent,
 * TComponent, TCollectionItem and TObject. The RTL_ macros register each type under a unit name,
 * and Fixture.cpp supplies the member lists of the classes. TDerived starts every member at a
 * known value, so tests can compare what they read. TCounted tracks live instances, so a test can
 * match constructions against destructions.
 */
#pragma once

// A small reflected hierarchy that uses every kind of the type description.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Classes.h"
#include "rtl/Guid.h"
#include "rtl/Object.h"
#include "rtl/StringList.h"

namespace fixture {

enum TShade { shRed, shGreen, shBlue };
// RTL_ENUM lists the enumerators by name, in declaration order, which is where their reflected
// names come from.
RTL_ENUM(TShade, "fixture", shRed, shGreen, shBlue)
RTL_SET_TYPE(TShades, TShade, "fixture")

struct TPoint3 {
  int X = 0;
  double Y = 0;
  std::string Label;
};
RTL_RECORD(TPoint3, "fixture") {
  r.Field("X", &TPoint3::X).Field("Y", &TPoint3::Y).Field("Label", &TPoint3::Label);
}

// A record with its own initialise and finalise steps.
struct TCounted {
  // Every constructor, the copy constructor included, increments live and the destructor
  // decrements it, so live returns to its earlier value once all copies are gone; assignment
  // creates no object and changes no count.
  TCounted() { ++live; }
  TCounted(const TCounted& o) : Value(o.Value) { ++live; }
  TCounted& operator=(const TCounted&) = default;
  ~TCounted() { --live; }
  int Value = 0;
  // Inline static lets this header define the counter once for every translation unit that
  // includes it.
  static inline int live = 0;
};
RTL_RECORD(TCounted, "fixture") { r.Field("Value", &TCounted::Value).Managed(); }

using TTint = rtl::TDistinct<std::uint32_t, "TAlphaColor", "System.UITypes">;

class IThing {
 public:
  // The interface carries its name and unit as static members rather than going through a
  // registration macro.
  static constexpr const char* InterfaceName = "IThing";
  static constexpr const char* InterfaceUnit = "fixture";
  virtual ~IThing() = default;
  virtual int Answer() const = 0;
};

// Attributes.
struct TW : rtl::TCustomAttribute {};
struct TNote : rtl::TCustomAttribute {
  explicit TNote(std::string text) : Text(std::move(text)) {}
  std::string Text;
};

class TBase : public rtl::TPersistent {
  RTL_CLASS(TBase, rtl::TPersistent)
 public:
  int Count() const { return FCount; }
  void SetCount(int v) { FCount = v; }
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& v) { FCaption = v; }
  // Hidden always returns 7 and has neither a setter nor a backing field.
  int Hidden() const { return 7; }
  // Counting the runs lets tests tell how many times AfterConstruction was called.
  void AfterConstruction() override { ++afterConstructionRuns; }
  int afterConstructionRuns = 0;

  // Changed takes the sender in the shape of a notify event and only counts its calls.
  void Changed(rtl::TObject*) { ++changes; }
  int changes = 0;

 private:
  int FCount = 0;
  std::string FCaption;
};

class TDerived : public TBase {
  RTL_CLASS(TDerived, TBase)
 public:
  void Poked(rtl::TObject* sender) { lastSender = sender; }
  int Twice(int v) const { return 2 * v; }
  rtl::TObject* lastSender = nullptr;

  // One member of every kind.
  char Letter = 'a';
  char16_t WLetter = u'\u00e9';
  TShade Shade = shGreen;
  double Ratio = 0.5;
  rtl::ShortString Short{"short"};
  TShades Shades{shRed, shBlue};
  TBase* Child = nullptr;
  rtl::TNotifyEvent OnChange;
  rtl::WideString Wide{u"wide"};
  rtl::AnsiString Ansi{"ansi"};
  std::array<int, 3> Fixed{1, 2, 3};
  TPoint3 Point{1, 2.5, "p"};
  std::shared_ptr<IThing> Thing;
  std::int64_t Big = 1LL << 40;
  std::vector<int> Numbers{4, 5, 6};
  std::string Text = "text";
  rtl::TClass Meta = nullptr;
  void* Ptr = nullptr;
  std::function<void()> Proc;
  TCounted Counted;
  bool Flag = true;
  TTint Tint = 0xFF102030u;
  rtl::TGUID Guid;
  // Owned is created with each instance and freed by the unique_ptr, and reflection sees it only
  // through a getter.
  std::unique_ptr<TBase> Owned = std::make_unique<TBase>();
  rtl::TDateTime Stamp;
  rtl::TDate Day;
  rtl::TTime At;
  rtl::Variant Var{std::int32_t{12}};
  rtl::TStringList Lines;

 private:
  // The value 42 can be reached only through the private field description.
  int FSecret = 42;
};

class TPart : public rtl::TComponent {
  RTL_CLASS(TPart, rtl::TComponent)
 public:
  using TComponent::TComponent;
  void AfterConstruction() override { ++afterConstructionRuns; }
  int afterConstructionRuns = 0;
};

class TRow : public rtl::TCollectionItem {
  RTL_CLASS(TRow, rtl::TCollectionItem)
 public:
  using TCollectionItem::TCollectionItem;
  int Width = 0;
};

// No parameterless constructor.
class TNeedsArg : public rtl::TObject {
  RTL_CLASS(TNeedsArg, rtl::TObject)
 public:
  explicit TNeedsArg(int v) : V(v) {}
  int V;
};

}  // namespace fixture

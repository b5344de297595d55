#pragma once

// Reflected classes for the persistence engine's tests: the sample of the
// engine's documentation, a collection, generic lists and a dictionary.

#include <cstdint>
#include <memory>
#include <string>

#include "rtl/Classes.h"
#include "rtl/Generics.h"
#include "rtl/Graphics.h"
#include "rtl/Object.h"
#include "rtl/StringList.h"

namespace persist {

enum TKind { kdNone, kdOne, kdTwo };
RTL_ENUM(TKind, "persist", kdNone, kdOne, kdTwo)
RTL_SET_TYPE(TKinds, TKind, "persist")

// The sample's child: one Int64 property.
class TChild : public rtl::TPersistent {
  RTL_CLASS(TChild, rtl::TPersistent)
 public:
  std::int64_t Value = 0;
};

// A named value, for containers.
class TNote : public rtl::TPersistent {
  RTL_CLASS(TNote, rtl::TPersistent)
 public:
  std::int64_t Value = 0;
  std::string Name;
};

class TSample : public rtl::TPersistent {
  RTL_CLASS(TSample, rtl::TPersistent)
 public:
  TSample() { lines_->SetSorted(false); }
  std::string Caption;
  std::int32_t Count = 0;
  bool Enabled = false;
  TKind Kind = kdNone;
  double Ratio = 0;
  rtl::TAlphaColor Tint = 0;
  rtl::TNotifyEvent OnClick;
  TChild* Child() const { return child_.get(); }
  rtl::TStringList* Lines() const { return lines_.get(); }
  // A method the root object publishes, for events.
  void Clicked(rtl::TObject*) {}

 private:
  std::unique_ptr<TChild> child_ = std::make_unique<TChild>();
  std::unique_ptr<rtl::TStringList> lines_ = std::make_unique<rtl::TStringList>();
};

// Every other scalar kind the engine handles.
class TScalars : public rtl::TPersistent {
  RTL_CLASS(TScalars, rtl::TPersistent)
 public:
  rtl::TColor Shade = 0;
  std::uint32_t Cardinal = 0;
  char Letter = 'a';
  TKinds Kinds;
  rtl::TFont* Font() const { return font_.get(); }
  rtl::TBitmap* Picture() const { return picture_.get(); }

 private:
  std::unique_ptr<rtl::TFont> font_ = std::make_unique<rtl::TFont>();
  std::unique_ptr<rtl::TBitmap> picture_ = std::make_unique<rtl::TBitmap>();
};

class TItem : public rtl::TCollectionItem {
  RTL_CLASS(TItem, rtl::TCollectionItem)
 public:
  using rtl::TCollectionItem::TCollectionItem;
  std::string Label;
  void Assign(const rtl::TPersistent* source) override {
    if (auto* item = dynamic_cast<const TItem*>(source)) Label = item->Label;
    else rtl::TCollectionItem::Assign(source);
  }
};

// A component and a collection item that have only the constructors of
// their kind (owner, collection), none without parameters.
class TPart : public rtl::TComponent {
  RTL_CLASS(TPart, rtl::TComponent)
 public:
  explicit TPart(rtl::TComponent* owner) : rtl::TComponent(owner) {}
  std::int64_t Size = 0;
};

class TRow : public rtl::TCollectionItem {
  RTL_CLASS(TRow, rtl::TCollectionItem)
 public:
  explicit TRow(rtl::TCollection* collection) : rtl::TCollectionItem(collection) {}
  std::string Label;
};

// Containers of every kind.
class THolder : public rtl::TPersistent {
  RTL_CLASS(THolder, rtl::TPersistent)
 public:
  rtl::generics::TObjectList<TChild>* Items() const { return items_.get(); }
  rtl::generics::TList<std::string>* Names() const { return names_.get(); }
  rtl::generics::TList<double>* Values() const { return values_.get(); }
  rtl::generics::TList<std::int32_t>* Numbers() const { return numbers_.get(); }
  rtl::generics::TObjectDictionary<std::string, TNote*>* Map() const { return map_.get(); }
  rtl::TCollection* Rows() const { return rows_.get(); }

 private:
  std::unique_ptr<rtl::generics::TObjectList<TChild>> items_ =
      std::make_unique<rtl::generics::TObjectList<TChild>>();
  std::unique_ptr<rtl::generics::TList<std::string>> names_ =
      std::make_unique<rtl::generics::TList<std::string>>();
  std::unique_ptr<rtl::generics::TList<double>> values_ = std::make_unique<rtl::generics::TList<double>>();
  std::unique_ptr<rtl::generics::TList<std::int32_t>> numbers_ =
      std::make_unique<rtl::generics::TList<std::int32_t>>();
  std::unique_ptr<rtl::generics::TObjectDictionary<std::string, TNote*>> map_ =
      std::make_unique<rtl::generics::TObjectDictionary<std::string, TNote*>>();
  std::unique_ptr<rtl::TCollection> rows_ = std::make_unique<rtl::TCollection>(TItem::StaticClass());
};

class TWide : public rtl::TPersistent {
  RTL_CLASS(TWide, rtl::TPersistent)
 public:
  rtl::generics::TList<std::int64_t>* Big() const { return big_.get(); }

 private:
  std::unique_ptr<rtl::generics::TList<std::int64_t>> big_ =
      std::make_unique<rtl::generics::TList<std::int64_t>>();
};

// Registers the classes above (the readers make objects by class name).
void RegisterFixtureClasses();

}  // namespace persist

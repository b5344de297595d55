#pragma once

// Reflected classes for the serializer tests: one with a value of every
// scalar kind, a tree with records, arrays and an owning list, a class with
// shared references (written only), and one with the steering attributes.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Generics.h"
#include "rtl/Graphics.h"
#include "rtl/Guid.h"
#include "rtl/Object.h"
#include "rtl/Variant.h"

namespace sfx {

enum class TColour : std::uint8_t { clRed, clGreen, clBlue };
RTL_ENUM(TColour, "sfx", clRed, clGreen, clBlue)
RTL_SET_TYPE(TColours, TColour, "sfx")

struct TSpot {
  int X = 0;
  std::string Tag;
  int m = 7;
};
RTL_RECORD(TSpot, "sfx") { r.Field("X", &TSpot::X).Field("Tag", &TSpot::Tag).Field("m", &TSpot::m); }

struct TSecret {
  int Code = 1;
};
RTL_RECORD(TSecret, "sfx") { r.Field("Code", &TSecret::Code); }

// An X-array: its elements live in fArray.
struct TXArrayInts {
  std::vector<int> fArray;
  int Other = 0;
};
RTL_RECORD(TXArrayInts, "sfx") { r.Field("fArray", &TXArrayInts::fArray).Field("Other", &TXArrayInts::Other); }

class TLeaf : public rtl::TObject {
  RTL_CLASS(TLeaf, rtl::TObject)
 public:
  std::string Name;
  int Count = 0;
};

class TScalars : public rtl::TObject {
  RTL_CLASS(TScalars, rtl::TObject)
 public:
  std::string Caption;
  TColour Colour = TColour::clRed;
  TColours Colours;
  double Ratio = 0;
  std::int64_t Big = 0;
  std::uint64_t UBig = 0;
  std::uint8_t Small = 0;
  bool Flag = false;
  rtl::TDateTime Stamp;
  rtl::TDate Day;
  rtl::TTime At;
  char16_t Letter = u'a';
  rtl::Variant Var;
};

class TNode : public rtl::TObject {
  RTL_CLASS(TNode, rtl::TObject)
 public:
  TNode();
  ~TNode() override;
  std::string Name;
  TLeaf* Leaf() const { return leaf_.get(); }
  void SetLeaf(TLeaf* v);
  rtl::TObjectList<TLeaf>* Leaves() const { return leaves_.get(); }
  void SetLeaves(rtl::TObjectList<TLeaf>* v);
  TNode* Next() const { return next_.get(); }
  void SetNext(TNode* v);
  TSpot Spot;
  rtl::TGUID Guid;
  std::vector<int> Numbers;
  std::vector<TColour> Shades;

 private:
  std::unique_ptr<TLeaf> leaf_;
  std::unique_ptr<rtl::TObjectList<TLeaf>> leaves_ = std::make_unique<rtl::TObjectList<TLeaf>>();
  std::unique_ptr<TNode> next_;
};

// References that are not owned: for writing only.
class TShared : public rtl::TObject {
  RTL_CLASS(TShared, rtl::TObject)
 public:
  TLeaf* First = nullptr;
  TLeaf* Second = nullptr;
  std::vector<TLeaf*> Items;
  TShared* Back = nullptr;
};

class TAttrs : public rtl::TObject {
  RTL_CLASS(TAttrs, rtl::TObject)
 public:
  int Hidden = 1;
  int Renamed = 2;
  std::array<int, 2> Fixed{1, 2};
  rtl::TNotifyEvent OnChange;
  int Canvas = 3;
  TSecret Secret;
  TSpot Spot;
  double Broken = 0;
  int RefCount = 4;
};

// Lists that are not object lists, and an X-array.
class TCounts : public rtl::TObject {
  RTL_CLASS(TCounts, rtl::TObject)
 public:
  TCounts();
  ~TCounts() override;
  rtl::generics::TList<int>* Counts() const { return counts_.get(); }
  void SetCounts(rtl::generics::TList<int>* v);
  TXArrayInts Extra;

 private:
  std::unique_ptr<rtl::generics::TList<int>> counts_;
};

// For the recursive property names: a font, an event and an unset object.
class TStyled : public rtl::TObject {
  RTL_CLASS(TStyled, rtl::TObject)
 public:
  std::string Title;
  rtl::TFont* Font() const { return font_.get(); }
  rtl::TNotifyEvent OnChange;
  TStyled* Parent = nullptr;

 private:
  std::unique_ptr<rtl::TFont> font_ = std::make_unique<rtl::TFont>();
};

}  // namespace sfx

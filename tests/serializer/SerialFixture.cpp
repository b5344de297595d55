/*
 * Registers the serializer-test classes with the reflection layer by listing each published
 * property under a name, with its getter and, where it has one, its setter. The order of the
 * Property calls is the order GetProps reports, as the options tests check for TStyled. Object and
 * list properties of TNode and TCounts go through owning setters, so a reader can install new
 * instances. With calls on TAttrs attach steering attributes to the property registered just
 * before them.
 */
#include "tests/serializer/SerialFixture.h"

#include "serializer/json.serializer.h"

namespace sfx {

RTL_DESCRIBE(TLeaf, "sfx") {
  c.Published().Property("Name", &TLeaf::Name, &TLeaf::Name).Property("Count", &TLeaf::Count, &TLeaf::Count);
}

RTL_DESCRIBE(TScalars, "sfx") {
  c.Published()
      .Property("Caption", &TScalars::Caption, &TScalars::Caption)
      .Property("Colour", &TScalars::Colour, &TScalars::Colour)
      .Property("Colours", &TScalars::Colours, &TScalars::Colours)
      .Property("Ratio", &TScalars::Ratio, &TScalars::Ratio)
      .Property("Big", &TScalars::Big, &TScalars::Big)
      .Property("UBig", &TScalars::UBig, &TScalars::UBig)
      .Property("Small", &TScalars::Small, &TScalars::Small)
      .Property("Flag", &TScalars::Flag, &TScalars::Flag)
      .Property("Stamp", &TScalars::Stamp, &TScalars::Stamp)
      .Property("Day", &TScalars::Day, &TScalars::Day)
      .Property("At", &TScalars::At, &TScalars::At)
      .Property("Letter", &TScalars::Letter, &TScalars::Letter)
      .Property("Var", &TScalars::Var, &TScalars::Var);
}

TNode::TNode() = default;
TNode::~TNode() = default;

void TNode::SetLeaf(TLeaf* v) {
  // The pointer is compared first because unique_ptr::reset with the pointer it already holds
  // would delete that object and keep a dangling pointer. Any other value, nullptr included,
  // deletes the current leaf and takes ownership of v.
  if (v != leaf_.get()) leaf_.reset(v);
}
void TNode::SetLeaves(rtl::TObjectList<TLeaf>* v) {
  // Same guard as SetLeaf: handing back the list already owned must not delete it.
  if (v != leaves_.get()) leaves_.reset(v);
}
void TNode::SetNext(TNode* v) {
  if (v != next_.get()) next_.reset(v);
}

// Leaf, Leaves and Next use the owning setters, so an object the reader creates is owned by this
// node.
RTL_DESCRIBE(TNode, "sfx") {
  c.Published()
      .Property("Name", &TNode::Name, &TNode::Name)
      .Property("Leaf", &TNode::Leaf, &TNode::SetLeaf)
      .Property("Leaves", &TNode::Leaves, &TNode::SetLeaves)
      .Property("Spot", &TNode::Spot, &TNode::Spot)
      .Property("Guid", &TNode::Guid, &TNode::Guid)
      .Property("Numbers", &TNode::Numbers, &TNode::Numbers)
      .Property("Shades", &TNode::Shades, &TNode::Shades)
      .Property("Next", &TNode::Next, &TNode::SetNext);
}

RTL_DESCRIBE(TShared, "sfx") {
  c.Published()
      .Property("First", &TShared::First, &TShared::First)
      .Property("Second", &TShared::Second, &TShared::Second)
      .Property("Items", &TShared::Items, &TShared::Items)
      .Property("Back", &TShared::Back, &TShared::Back);
}

RTL_DESCRIBE(TAttrs, "sfx") {
  // Hidden is marked not serializable, and Renamed gets a comment and the custom name "x".
  // "CANVAS" is the name the default ExProps list matches without regard to case.
  c.Published()
      .Property("Hidden", &TAttrs::Hidden, &TAttrs::Hidden)
      .With(wisp::TNotSerializableProperty())
      .Property("Renamed", &TAttrs::Renamed, &TAttrs::Renamed)
      .With(wisp::TCommentProperty("a note"))
      .With(wisp::TCustomNameProperty("x"))
      .Property("Fixed", &TAttrs::Fixed, &TAttrs::Fixed)
      .Property("OnChange", &TAttrs::OnChange, &TAttrs::OnChange)
      .Property("CANVAS", &TAttrs::Canvas, &TAttrs::Canvas)
      .Property("Secret", &TAttrs::Secret, &TAttrs::Secret)
      .Property("Spot", &TAttrs::Spot, &TAttrs::Spot)
      .Property("Broken", &TAttrs::Broken, &TAttrs::Broken)
      .Property("RefCount", &TAttrs::RefCount, &TAttrs::RefCount);
}

// counts_ starts non-null, unlike TNode's leaf_, so Counts() can be added to before any read.
TCounts::TCounts() : counts_(std::make_unique<rtl::generics::TList<int>>()) {}
TCounts::~TCounts() = default;
void TCounts::SetCounts(rtl::generics::TList<int>* v) {
  if (v != counts_.get()) counts_.reset(v);
}

RTL_DESCRIBE(TCounts, "sfx") {
  c.Published()
      .Property("Counts", &TCounts::Counts, &TCounts::SetCounts)
      .Property("Extra", &TCounts::Extra, &TCounts::Extra);
}

// Font is registered with a getter only, yet GetPropsR still walks into its type.
RTL_DESCRIBE(TStyled, "sfx") {
  c.Published()
      .Property("Title", &TStyled::Title, &TStyled::Title)
      .Property("Font", &TStyled::Font)
      .Property("OnChange", &TStyled::OnChange, &TStyled::OnChange)
      .Property("Parent", &TStyled::Parent, &TStyled::Parent);
}

}  // namespace sfx

/*
 * Implements the object model's base classes. TPersistent copies state by double dispatch: Assign
 * hands over to the source's AssignTo, whose default raises EConvertError. TComponent and
 * TCollection each own a vector of raw pointers and keep the child's back-pointer in step through
 * paired insert and remove calls, which the child destructors also call, so deleting a child
 * unlinks it from its parent. TList is a bounds-checked vector of untyped pointers.
 */
#include "rtl/Classes.h"

#include <algorithm>

namespace rtl {

namespace {
// ASCII letter or underscore first, then letters, digits or underscores: "_a1" passes, "1a" and
// "a-b" do not.
bool IsIdent(std::string_view s) {
  if (s.empty()) return false;
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!alpha(s[0])) return false;
  return std::all_of(s.begin() + 1, s.end(), [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}
}  // namespace

// limit is exclusive; TList::Insert passes Count()+1 so that index Count() appends.
void CheckListIndex(int index, int limit) {
  if (index < 0 || index >= limit)
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

// --- TPersistent ------------------------------------------------------------

RTL_DESCRIBE(TPersistent, "System.Classes") {}

void TPersistent::Assign(const TPersistent* source) {
  // A null source raises "Cannot assign a nil to a ..."; otherwise the source's AssignTo decides,
  // and its default raises with both class names.
  if (source) source->AssignTo(this);
  else AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* dest) const { dest->AssignError(this); }

void TPersistent::AssignError(const TPersistent* source) const {
  throw EConvertError("Cannot assign a " + (source ? source->ClassName() : std::string("nil")) +
                      " to a " + ClassName());
}

std::string TPersistent::GetNamePath() const { return ClassName(); }

// --- TComponent -------------------------------------------------------------

RTL_DESCRIBE(TComponent, "System.Classes") {
  c.Published()
      .Property("Name", &TComponent::Name, &TComponent::SetName)
      .Property("Tag", &TComponent::Tag, &TComponent::SetTag);
  c.Public().Property("Owner", &TComponent::Owner).Property("ComponentCount", &TComponent::ComponentCount);
}

TComponent::TComponent(TComponent* owner) {
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  // Each child is popped and its owner_ cleared before delete, so its destructor does not call
  // RemoveComponent on this list while it is being emptied.
  while (!components_.empty()) {
    TComponent* c = components_.back();
    components_.pop_back();
    c->owner_ = nullptr;
    delete c;
  }
  if (owner_) owner_->RemoveComponent(this);
}

void TComponent::SetName(const std::string& name) {
  // An empty name is allowed and never checked for clashes.
  if (name == name_) return;
  if (!name.empty() && !IsIdent(name))
    throw EComponentError("'" + name + "' is not a valid component name");
  // A change of case only, such as "btn" to "Btn", passes because FindComponent finds this
  // component itself.
  if (owner_ && !name.empty()) {
    TComponent* other = owner_->FindComponent(name);
    if (other && other != this) throw EComponentError("A component named " + name + " already exists");
  }
  name_ = name;
}

TComponent* TComponent::Components(int index) const {
  CheckListIndex(index, ComponentCount());
  return components_[static_cast<std::size_t>(index)];
}

int TComponent::ComponentIndex() const {
  if (!owner_) return -1;
  auto& list = owner_->components_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : components_)
    if (SameText(c->name_, name)) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
  // The clash is checked before the component leaves its old owner, so on EComponentError it stays
  // where it was.
  if (!component || component->owner_ == this) return;
  if (!component->name_.empty() && FindComponent(component->name_))
    throw EComponentError("A component named " + component->name_ + " already exists");
  if (component->owner_) component->owner_->RemoveComponent(component);
  components_.push_back(component);
  component->owner_ = this;
}

void TComponent::RemoveComponent(TComponent* component) {
  // Ignored unless this is the current owner, so a stray call cannot clear another owner's link.
  if (!component || component->owner_ != this) return;
  std::erase(components_, component);
  component->owner_ = nullptr;
}

// --- TCollectionItem / TCollection ------------------------------------------

RTL_DESCRIBE(TCollectionItem, "System.Classes") {
  c.Public()
      .Property("Index", &TCollectionItem::Index)
      .Property("ID", &TCollectionItem::ID)
      .Property("DisplayName", &TCollectionItem::DisplayName);
}

TCollectionItem::TCollectionItem(TCollection* collection) { SetCollection(collection); }

TCollectionItem::~TCollectionItem() {
  if (collection_) collection_->RemoveItem(this);
}

void TCollectionItem::SetCollection(TCollection* collection) {
  if (collection == collection_) return;
  // The item leaves its old collection first; InsertItem then sets collection_ and gives it a new
  // ID.
  if (collection_) collection_->RemoveItem(this);
  if (collection) collection->InsertItem(this);
}

int TCollectionItem::Index() const { return collection_ ? collection_->IndexOf(this) : -1; }

TPersistent* TCollectionItem::GetOwner() const { return collection_; }

RTL_DESCRIBE(TCollection, "System.Classes") {
  c.Public().Property("Count", &TCollection::Count).Property("ItemClass", &TCollection::ItemClass);
}

TCollection::TCollection(TClass itemClass) : itemClass_(itemClass) {
  // Rejects a null class as well as one not derived from TCollectionItem.
  if (!itemClass_ || !itemClass_->InheritsFrom(TCollectionItem::StaticClass()))
    throw EListError("The item class of a collection must be a collection item class");
}

TCollection::~TCollection() { Clear(); }

TCollectionItem* TCollection::Add() { return itemClass_->CreateItem(*this); }

TCollectionItem* TCollection::Items(int index) const {
  CheckListIndex(index, Count());
  return items_[static_cast<std::size_t>(index)];
}

TCollectionItem* TCollection::FindItemID(int id) const {
  for (auto* i : items_)
    if (i->id_ == id) return i;
  return nullptr;
}

// Deleting runs the item's destructor, whose RemoveItem call takes it out of items_.
void TCollection::Delete(int index) { delete Items(index); }

void TCollection::Clear() {
  while (!items_.empty()) delete items_.back();
}

int TCollection::IndexOf(const TCollectionItem* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TCollection::InsertItem(TCollectionItem* item) {
  // No class check here: items join from their constructor, before their
  // own class is in place.
  items_.push_back(item);
  item->collection_ = this;
  // IDs count up per collection and are never reused: after items 0, 1 and 2 are added and 1
  // deleted, the next gets 3; an item moved in from another collection also gets a fresh ID.
  item->id_ = nextId_++;
}

void TCollection::RemoveItem(TCollectionItem* item) {
  std::erase(items_, item);
  item->collection_ = nullptr;
}

// --- TList ------------------------------------------------------------------

RTL_DESCRIBE(TList, "System.Classes") {
  c.Public().Property("Count", &TList::Count, &TList::SetCount);
}

void TList::SetCount(int count) {
  if (count < 0) throw EListError("List count out of bounds (" + std::to_string(count) + ")");
  // Growing pads with nullptr; shrinking drops the tail.
  items_.resize(static_cast<std::size_t>(count), nullptr);
}

void* TList::Items(int index) const {
  CheckListIndex(index, Count());
  return items_[static_cast<std::size_t>(index)];
}

void TList::SetItems(int index, void* item) {
  CheckListIndex(index, Count());
  items_[static_cast<std::size_t>(index)] = item;
}

int TList::Add(void* item) {
  items_.push_back(item);
  return Count() - 1;
}

void TList::Insert(int index, void* item) {
  CheckListIndex(index, Count() + 1);
  items_.insert(items_.begin() + index, item);
}

void TList::Delete(int index) {
  CheckListIndex(index, Count());
  items_.erase(items_.begin() + index);
}

int TList::Remove(void* item) {
  const int i = IndexOf(item);
  if (i >= 0) Delete(i);
  return i;
}

int TList::IndexOf(const void* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TList::Exchange(int a, int b) {
  CheckListIndex(a, Count());
  CheckListIndex(b, Count());
  std::swap(items_[static_cast<std::size_t>(a)], items_[static_cast<std::size_t>(b)]);
}

}  // namespace rtl

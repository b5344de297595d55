#pragma once

// The base classes of the object model: persistent objects, components with
// owner and name, collections of items, and the untyped pointer list.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/Object.h"

namespace rtl {

class EComponentError : public Exception {
 public:
  using Exception::Exception;
};

class EListError : public Exception {
 public:
  using Exception::Exception;
};

// Raises EListError "List index out of bounds (%d)" unless 0 <= index < limit.
void CheckListIndex(int index, int limit);

// An object that can copy its state from another (Assign) and is the base
// of everything the JSON libraries persist.
class TPersistent : public TObject {
  RTL_CLASS(TPersistent, TObject)
 public:
  // Copies source's state; the default asks source->AssignTo and raises
  // EConvertError "Cannot assign a %s to a %s" when neither side can.
  virtual void Assign(const TPersistent* source);
  virtual std::string GetNamePath() const;
  virtual TPersistent* GetOwner() const { return nullptr; }

 protected:
  virtual void AssignTo(TPersistent* dest) const;
  [[noreturn]] void AssignError(const TPersistent* source) const;
};

// A persistent object with an owner that frees it, a name unique among its
// owner's components, and owned components of its own.
class TComponent : public TPersistent {
  RTL_CLASS(TComponent, TPersistent)
 public:
  explicit TComponent(TComponent* owner = nullptr);
  // Frees the owned components, then leaves the owner.
  ~TComponent() override;

  TComponent* Owner() const { return owner_; }
  TPersistent* GetOwner() const override { return owner_; }
  const std::string& Name() const { return name_; }
  // Raises EComponentError for a name that is not an identifier or that
  // another component of the same owner bears (ignoring case).
  void SetName(const std::string& name);
  std::int64_t Tag() const { return tag_; }
  void SetTag(std::int64_t tag) { tag_ = tag; }

  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const;
  int ComponentIndex() const;
  // An owned component by name, ignoring case; null when none.
  TComponent* FindComponent(std::string_view name) const;
  // Takes component over from its current owner.
  void InsertComponent(TComponent* component);
  // Gives component up: the caller owns it afterwards.
  void RemoveComponent(TComponent* component);
  std::string GetNamePath() const override { return name_; }

 private:
  TComponent* owner_ = nullptr;
  std::string name_;
  std::int64_t tag_ = 0;
  std::vector<TComponent*> components_;  // owned
};

// Makes a component owned by owner and runs its after-construction step.
template <class T, class... A>
T* CreateComponent(TComponent& owner, A&&... args) {
  auto c = std::make_unique<T>(&owner, std::forward<A>(args)...);
  c->AfterConstruction();
  return c.release();  // owner frees it
}

class TCollection;

// An item of a collection; the collection frees its items.
class TCollectionItem : public TPersistent {
  RTL_CLASS(TCollectionItem, TPersistent)
 public:
  explicit TCollectionItem(TCollection* collection = nullptr);
  // Leaves the collection.
  ~TCollectionItem() override;

  TCollection* Collection() const { return collection_; }
  // Moves the item to another collection (or none: the caller owns it then).
  void SetCollection(TCollection* collection);
  int Index() const;
  int ID() const { return id_; }
  virtual std::string DisplayName() const { return ClassName(); }
  TPersistent* GetOwner() const override;

 private:
  friend class TCollection;
  TCollection* collection_ = nullptr;
  int id_ = 0;
};

// An owning list of items of one item class.
class TCollection : public TPersistent {
  RTL_CLASS(TCollection, TPersistent)
 public:
  explicit TCollection(TClass itemClass = TCollectionItem::StaticClass());
  ~TCollection() override;

  TClass ItemClass() const { return itemClass_; }
  // A new item of the item class, appended.
  TCollectionItem* Add();
  int Count() const { return static_cast<int>(items_.size()); }
  TCollectionItem* Items(int index) const;
  TCollectionItem* FindItemID(int id) const;
  void Delete(int index);
  void Clear();
  int IndexOf(const TCollectionItem* item) const;

 private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* item);
  void RemoveItem(TCollectionItem* item);

  TClass itemClass_;
  std::vector<TCollectionItem*> items_;  // owned
  int nextId_ = 0;
};

// A list of untyped pointers (not owned).
class TList : public TObject {
  RTL_CLASS(TList, TObject)
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  void SetCount(int count);
  void* Items(int index) const;
  void SetItems(int index, void* item);
  int Add(void* item);
  void Insert(int index, void* item);
  void Delete(int index);
  // Removes the first occurrence; its former index, or -1.
  int Remove(void* item);
  int IndexOf(const void* item) const;
  void Exchange(int a, int b);
  void Clear() { items_.clear(); }
  void* First() const { return Items(0); }
  void* Last() const { return Items(Count() - 1); }

 private:
  std::vector<void*> items_;
};

// Registers the platform's persistent classes (TStringList, TCollection,
// TFont, TBitmap, ...) with the class registry, for readers that create
// objects by class name. The system's start-up calls it first; harmless
// twice.
void RegisterPlatformClasses();

}  // namespace rtl

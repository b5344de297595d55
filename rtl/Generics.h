/*
 * Wraps std::vector and std::map in list and dictionary classes in which every add, removal and
 * extraction passes through a virtual notification hook; the object variants override that hook to
 * delete owned pointers, on cnRemoved only. Each method that drops items, Clear and SetCount
 * included, goes through Delete or Remove so the hook fires, while extraction reports cnExtracted
 * and leaves ownership with the caller. The owning subclasses call Clear in their own destructors,
 * because once the base destructor runs the hook no longer dispatches to them. Each class also
 * supplies its reflected type name, unit and published properties, and exposes its items to and
 * from TValue.
 */
#pragma once

// Generic lists and dictionaries, reflected under their generic names
// ("TList<System.Integer>", "TObjectList<liblogtest.tLogClassCFG>",
// "TDictionary<System.string,System.Integer>"). The JSON libraries reach
// their items without knowing the element type through IValueList and
// IValueDictionary.

#include <algorithm>
#include <concepts>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "rtl/Classes.h"
#include "rtl/Object.h"

namespace rtl {

// Items of a generic list as values.
class IValueList {
 public:
  virtual ~IValueList() = default;
  virtual const TTypeInfo* ItemType() const = 0;
  virtual int ValueCount() const = 0;
  virtual TValue GetItemValue(int index) const = 0;
  // Appends; an owning object list takes the object over. Raises
  // EInvalidCast when the value is not of the item type.
  virtual void AddItemValue(const TValue& value) = 0;
  virtual void ClearItems() = 0;
};

// Pairs of a generic dictionary as values.
class IValueDictionary {
 public:
  virtual ~IValueDictionary() = default;
  virtual const TTypeInfo* KeyType() const = 0;
  virtual const TTypeInfo* ValueType() const = 0;
  virtual int ValueCount() const = 0;
  virtual void ForEachPair(const std::function<void(const TValue& key, const TValue& value)>& fn) const = 0;
  // Adds or replaces.
  virtual void SetPairValue(const TValue& key, const TValue& value) = 0;
  virtual void ClearItems() = 0;
};

// Passed to the Notify hooks; only cnRemoved makes the owning variants free an item, so
// cnExtracted hands it back alive.
enum class TCollectionNotification { cnAdded, cnRemoved, cnExtracted };

namespace generics {

// Items are held by value; for a pointer T this class frees nothing itself, only an overriding
// Notify does.
template <class T>
class TList : public TObject, public IValueList {
  RTL_CLASS(TList, TObject)
 public:
  TList() = default;
  ~TList() override = default;

  int Count() const { return static_cast<int>(items_.size()); }
  // Shrinking removes the items past the new count.
  void SetCount(int count) {
    // A negative count raises before any item is removed.
    if (count < 0) throw EListError("List count out of bounds (" + std::to_string(count) + ")");
    while (Count() > count) Delete(Count() - 1);
    // Only growth is left for resize, because the loop above already removed and notified the
    // surplus items; new items are value-initialized and not notified, so SetCount(3) on a
    // two-item list appends one T{}.
    items_.resize(static_cast<std::size_t>(count));
  }
  const T& Items(int index) const {
    Check(index);
    return items_[static_cast<std::size_t>(index)];
  }
  void SetItems(int index, const T& item) {
    Check(index);
    // The old item is copied out before being overwritten so it can still be passed to Notify; in
    // an owning list that call frees it.
    T old = items_[static_cast<std::size_t>(index)];
    items_[static_cast<std::size_t>(index)] = item;
    // Storing the item already there fires nothing; without this an object list given its own
    // pointer back would free the object it still holds.
    if constexpr (std::equality_comparable<T>)
      if (old == item) return;  // the same item stays
    Notify(old, TCollectionNotification::cnRemoved);
    Notify(item, TCollectionNotification::cnAdded);
  }
  const T& operator[](int index) const { return Items(index); }

  // Returns the new item's index, Count()-1 after the push.
  int Add(const T& item) {
    items_.push_back(item);
    Notify(item, TCollectionNotification::cnAdded);
    return Count() - 1;
  }
  void Insert(int index, const T& item) {
    // Insert accepts index == Count, which appends; the bound Count()+1 allows that one extra
    // position.
    CheckListIndex(index, Count() + 1);
    items_.insert(items_.begin() + index, item);
    Notify(item, TCollectionNotification::cnAdded);
  }
  void Delete(int index) {
    Check(index);
    // Copied before erase destroys the element, so Notify runs only once the item is out of the
    // list.
    T old = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    Notify(old, TCollectionNotification::cnRemoved);
  }
  // Removes the first occurrence; its former index, or -1.
  int Remove(const T& item) {
    // Matches with operator==, which for pointer lists is identity; only the first match is
    // deleted.
    const int i = IndexOf(item);
    if (i >= 0) Delete(i);
    return i;
  }
  // Removes the first occurrence without freeing it.
  T Extract(const T& item) {
    const int i = IndexOf(item);
    // An absent item yields T{}, which for an object list is nullptr.
    if (i < 0) return T{};
    T out = items_[static_cast<std::size_t>(i)];
    items_.erase(items_.begin() + i);
    // Unlike cnRemoved, cnExtracted leaves the object alive in an owning list; the caller now
    // holds it.
    Notify(out, TCollectionNotification::cnExtracted);
    return out;
  }
  int IndexOf(const T& item) const {
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
  }
  bool Contains(const T& item) const { return IndexOf(item) >= 0; }
  // Swaps in place with no notifications, since no item enters or leaves.
  void Exchange(int a, int b) {
    Check(a);
    Check(b);
    std::swap(items_[static_cast<std::size_t>(a)], items_[static_cast<std::size_t>(b)]);
  }
  void Clear() {
    while (!items_.empty()) Delete(Count() - 1);
  }
  // First and Last go through Items, so they are bounds-checked like any index; on an empty list
  // Last checks index -1.
  const T& First() const { return Items(0); }
  const T& Last() const { return Items(Count() - 1); }
  // The element array ("List"); its length is Count.
  const std::vector<T>& List() const { return items_; }

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  // IValueList
  const TTypeInfo* ItemType() const override { return TypeInfoOf<T>(); }
  int ValueCount() const override { return Count(); }
  // The index is checked by Items before the item is converted.
  TValue GetItemValue(int index) const override { return TValue::From<T>(Items(index)); }
  // The value is converted to T before Add, so a failed conversion leaves the list unchanged.
  void AddItemValue(const TValue& value) override { Add(value.AsType<T>()); }
  void ClearItems() override { Clear(); }

 protected:
  // Does nothing by default, so a plain TList of pointers never frees what it drops.
  virtual void Notify(const T&, TCollectionNotification) {}

 private:
  void Check(int index) const { CheckListIndex(index, Count()); }
  std::vector<T> items_;
};

template <class T>
std::string TList<T>::RtlTypeName() {
  return "TList<" + TypeInfoOf<T>()->QualifiedName() + ">";
}
template <class T>
std::string TList<T>::RtlUnitName() {
  return "System.Generics.Collections";
}
template <class T>
void TList<T>::DescribeClass(TClassBuilder<TList<T>>& c) {
  // Count is published with SetCount as its writer, so setting it through reflection truncates or
  // pads the list; List is read-only.
  c.Public().Property("Count", &TList::Count, &TList::SetCount).Property("List", &TList::List);
}

// A list of objects that frees them when it owns them (the default).
template <class T>
class TObjectList : public TList<T*> {
  RTL_CLASS(TObjectList, TList<T*>)
 public:
  explicit TObjectList(bool ownsObjects = true) : owns_(ownsObjects) {}
  // Clears here rather than leaving it to ~TList: by the time the base destructor runs, virtual
  // calls no longer reach this Notify, so owned objects would not be deleted.
  ~TObjectList() override { this->Clear(); }

  bool OwnsObjects() const { return owns_; }
  void SetOwnsObjects(bool owns) { owns_ = owns; }
  using TList<T*>::Add;
  // Appends an object the list then owns.
  int Add(std::unique_ptr<T> item) { return Add(item.release()); }

 protected:
  void Notify(T* const& item, TCollectionNotification action) override {
    // Only removal frees, and only while owns_ is set; SetOwnsObjects(false) before a removal
    // leaves the object alive.
    if (owns_ && action == TCollectionNotification::cnRemoved) delete item;
  }

 private:
  bool owns_;
};

template <class T>
std::string TObjectList<T>::RtlTypeName() {
  // Names the list by its pointer element type, TypeInfoOf<T*>, not TypeInfoOf<T>.
  return "TObjectList<" + TypeInfoOf<T*>()->QualifiedName() + ">";
}
template <class T>
std::string TObjectList<T>::RtlUnitName() {
  return "System.Generics.Collections";
}
template <class T>
void TObjectList<T>::DescribeClass(TClassBuilder<TObjectList<T>>& c) {
  c.Public().Property("OwnsObjects", &TObjectList::OwnsObjects, &TObjectList::SetOwnsObjects);
}

// A dictionary ordered by key.
template <class K, class V>
class TDictionary : public TObject, public IValueDictionary {
  RTL_CLASS(TDictionary, TObject)
 public:
  TDictionary() = default;

  int Count() const { return static_cast<int>(map_.size()); }
  // Raises EListError "Duplicates not allowed" when the key is present.
  void Add(const K& key, const V& value) {
    // Checked before emplace so a duplicate raises with the stored pair untouched; emplace alone
    // would silently keep the old pair.
    if (map_.count(key)) throw EListError("Duplicates not allowed");
    map_.emplace(key, value);
    // The key is notified before the value, both as added.
    KeyNotify(key, TCollectionNotification::cnAdded);
    ValueNotify(value, TCollectionNotification::cnAdded);
  }
  void AddOrSetValue(const K& key, const V& value) {
    auto it = map_.find(key);
    // A missing key goes through Add, which notifies key and value; a present key keeps its stored
    // key object and notifies only the values.
    if (it == map_.end()) return Add(key, value);
    V old = it->second;
    it->second = value;
    // Setting the value already stored fires nothing, so an owning dictionary does not free a
    // value it still holds.
    if constexpr (std::equality_comparable<V>)
      if (old == value) return;  // the same value stays
    ValueNotify(old, TCollectionNotification::cnRemoved);
    ValueNotify(value, TCollectionNotification::cnAdded);
  }
  // Raises EListError "Item not found" when the key is absent.
  const V& Items(const K& key) const {
    auto it = map_.find(key);
    if (it == map_.end()) throw EListError("Item not found");
    return it->second;
  }
  // value is written only on success; for a missing key it keeps what the caller passed in.
  bool TryGetValue(const K& key, V& value) const {
    auto it = map_.find(key);
    if (it == map_.end()) return false;
    value = it->second;
    return true;
  }
  bool ContainsKey(const K& key) const { return map_.count(key) != 0; }
  // Linear scan over all pairs using operator== on V.
  bool ContainsValue(const V& value) const {
    return std::any_of(map_.begin(), map_.end(), [&](const auto& p) { return p.second == value; });
  }
  // An absent key is ignored.
  void Remove(const K& key) {
    auto it = map_.find(key);
    if (it == map_.end()) return;
    // Key and value are copied before erase destroys the node, so both can still go to the hooks
    // once the pair is gone; an owning dictionary frees them there.
    K k = it->first;
    V v = it->second;
    map_.erase(it);
    KeyNotify(k, TCollectionNotification::cnRemoved);
    ValueNotify(v, TCollectionNotification::cnRemoved);
  }
  // Removes the pair without freeing anything; the pair is returned.
  std::pair<K, V> ExtractPair(const K& key) {
    auto it = map_.find(key);
    // An absent key returns the given key with V{}, nullptr for pointer values, and notifies
    // nothing.
    if (it == map_.end()) return {key, V{}};
    std::pair<K, V> out(it->first, it->second);
    map_.erase(it);
    KeyNotify(out.first, TCollectionNotification::cnExtracted);
    ValueNotify(out.second, TCollectionNotification::cnExtracted);
    return out;
  }
  // Removes the smallest key repeatedly so every pair passes through Remove and its notifications.
  void Clear() {
    while (!map_.empty()) Remove(map_.begin()->first);
  }
  // Keys and Values both come out in key order, so they match index by index.
  std::vector<K> Keys() const {
    std::vector<K> out;
    for (const auto& p : map_) out.push_back(p.first);
    return out;
  }
  std::vector<V> Values() const {
    std::vector<V> out;
    for (const auto& p : map_) out.push_back(p.second);
    return out;
  }
  auto begin() const { return map_.begin(); }
  auto end() const { return map_.end(); }

  // IValueDictionary
  const TTypeInfo* KeyType() const override { return TypeInfoOf<K>(); }
  const TTypeInfo* ValueType() const override { return TypeInfoOf<V>(); }
  int ValueCount() const override { return Count(); }
  void ForEachPair(const std::function<void(const TValue&, const TValue&)>& fn) const override {
    // Each key and value becomes a fresh TValue per pair, in key order.
    for (const auto& p : map_) fn(TValue::From<K>(p.first), TValue::From<V>(p.second));
  }
  void SetPairValue(const TValue& key, const TValue& value) override {
    // Both values are converted before anything changes, so a conversion failure leaves the
    // dictionary as it was.
    AddOrSetValue(key.AsType<K>(), value.AsType<V>());
  }
  void ClearItems() override { Clear(); }

 protected:
  // The defaults do nothing: a plain TDictionary frees neither keys nor values.
  virtual void KeyNotify(const K&, TCollectionNotification) {}
  virtual void ValueNotify(const V&, TCollectionNotification) {}

 private:
  std::map<K, V> map_;
};

template <class K, class V>
std::string TDictionary<K, V>::RtlTypeName() {
  return "TDictionary<" + TypeInfoOf<K>()->QualifiedName() + "," + TypeInfoOf<V>()->QualifiedName() + ">";
}
template <class K, class V>
std::string TDictionary<K, V>::RtlUnitName() {
  return "System.Generics.Collections";
}
template <class K, class V>
void TDictionary<K, V>::DescribeClass(TClassBuilder<TDictionary<K, V>>& c) {
  c.Public().Property("Count", &TDictionary::Count);
}

enum class TDictionaryOwnership { doOwnsKeys, doOwnsValues };
RTL_ENUM(TDictionaryOwnership, "System.Generics.Collections", doOwnsKeys, doOwnsValues)
RTL_SET_TYPE(TDictionaryOwnerships, TDictionaryOwnership, "System.Generics.Collections")

// A dictionary that frees its object keys and/or values when it owns them.
template <class K, class V>
class TObjectDictionary : public TDictionary<K, V> {
  using Base = TDictionary<K, V>;
  RTL_CLASS(TObjectDictionary, Base)
 public:
  // By default only values are owned; keys are left alone.
  explicit TObjectDictionary(TDictionaryOwnerships ownerships = {TDictionaryOwnership::doOwnsValues})
      : ownerships_(ownerships) {}
  // Clears here for the same reason as TObjectList: the base destructor would no longer reach
  // these hooks.
  ~TObjectDictionary() override { this->Clear(); }

  TDictionaryOwnerships Ownerships() const { return ownerships_; }

 protected:
  void KeyNotify(const K& key, TCollectionNotification action) override {
    // For a non-pointer key type the body compiles away, so doOwnsKeys has no effect there; only
    // cnRemoved frees.
    if constexpr (std::is_pointer_v<K>)
      if (action == TCollectionNotification::cnRemoved &&
          ownerships_.Contains(TDictionaryOwnership::doOwnsKeys))
        delete key;
  }
  void ValueNotify(const V& value, TCollectionNotification action) override {
    if constexpr (std::is_pointer_v<V>)
      if (action == TCollectionNotification::cnRemoved &&
          ownerships_.Contains(TDictionaryOwnership::doOwnsValues))
        delete value;
  }

 private:
  TDictionaryOwnerships ownerships_;
};

template <class K, class V>
std::string TObjectDictionary<K, V>::RtlTypeName() {
  return "TObjectDictionary<" + TypeInfoOf<K>()->QualifiedName() + "," + TypeInfoOf<V>()->QualifiedName() +
         ">";
}
template <class K, class V>
std::string TObjectDictionary<K, V>::RtlUnitName() {
  return "System.Generics.Collections";
}
template <class K, class V>
void TObjectDictionary<K, V>::DescribeClass(TClassBuilder<TObjectDictionary<K, V>>&) {}

}  // namespace generics

// The non-generic TList of rtl/Classes.h keeps the plain name; the generic
// list is generics::TList<T>.
using generics::TDictionary;
using generics::TDictionaryOwnership;
using generics::TDictionaryOwnerships;
using generics::TObjectDictionary;
using generics::TObjectList;

}  // namespace rtl

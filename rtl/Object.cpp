/*
 * Tracks every non-null TWeakRef in a process-wide multimap keyed by the referenced object, so
 * that ~TObject can null each reference to it. An atomic count of the entries lets destructors
 * skip the table lock when no reference exists.
 */
#include "rtl/Object.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace rtl {

namespace {
// Every TWeakRef that holds an object, by object. Checked by ~TObject only
// while any exists.
struct TRefTable {
  std::mutex lock;
  std::unordered_multimap<const TObject*, TWeakRef*> refs;
};
TRefTable& Refs() {
  static TRefTable* table = new TRefTable;  // lives to the very end of the process
  return *table;
}
std::atomic<std::size_t> refCount{0};
}  // namespace

void TWeakRef::Set(TObject* object) {
  // Setting the same object again does nothing, which keeps at most one table entry per reference.
  if (object == object_) return;
  TRefTable& t = Refs();
  std::lock_guard guard(t.lock);
  if (object_) {
    auto [first, last] = t.refs.equal_range(object_);
    for (auto it = first; it != last; ++it)
      if (it->second == this) {
        t.refs.erase(it);
        refCount.fetch_sub(1);
        break;
      }
  }
  object_ = object;
  if (object_) {
    t.refs.emplace(object_, this);
    refCount.fetch_add(1);
  }
}

TObject::~TObject() {
  if (refCount.load() == 0) return;
  TRefTable& t = Refs();
  std::lock_guard guard(t.lock);
  auto [first, last] = t.refs.equal_range(this);
  for (auto it = first; it != last; ++it) {
    // Writes object_ through friend access instead of calling Set, which would lock the same
    // non-recursive mutex again and edit the range being walked.
    it->second->object_ = nullptr;
    refCount.fetch_sub(1);
  }
  t.refs.erase(first, last);
}

TClass TObject::StaticClass() { return detail::ClassOf<TObject>(); }
TClass TObject::ClassType() const { return StaticClass(); }
const std::string& TObject::ClassName() const { return ClassType()->Name(); }
bool TObject::InheritsFrom(TClass ancestor) const { return ClassType()->InheritsFrom(ancestor); }

const TMethodInfo* TObject::MethodAddress(std::string_view name) const {
  return ClassType()->MethodAddress(name);
}

std::string TObject::MethodName(const TMethodCode& code) const { return ClassType()->MethodName(code); }

namespace {
// Describes TObject when the library loads, so its class is listed before first use.
const detail::TAutoDescribe<TObject> autoDescribe;
}

}  // namespace rtl

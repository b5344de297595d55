// Named value converters and their registry.

#include <iterator>

#include "jsonfiles/x.ajo.h"
#include "rtl/LogServices.h"

namespace wisp {

RTL_DESCRIBE(tAJC, "x.ajo") {
  c.Published().Property("name", &tAJC::name, &tAJC::Setname);
}

tAJC::~tAJC() {
  // The registry must never hand out a converter that is gone.
  if (AJCRegistry) AJCRegistry->Remove(this);
}

rtl::TClassLog* tAJC::wisp() const { return rtl::ClassLog(this); }

void tAJC::Setname(const std::string& value) {
  Fname = value;
  if (AJCRegistry) AJCRegistry->Add(value, this);
}

void TAJCRegistry::Add(const std::string& aname, tAJC* aconverter) {
  items_[aname] = aconverter;
}

tAJC* TAJCRegistry::Find(const std::string& aname) const {
  auto it = items_.find(aname);
  return it == items_.end() ? nullptr : it->second;
}

void TAJCRegistry::Remove(const tAJC* aconverter) {
  std::erase_if(items_, [aconverter](const auto& item) { return item.second == aconverter; });
}

}  // namespace wisp

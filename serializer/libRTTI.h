#pragma once

// Property names of an object, flat or as recursive dotted paths, and one
// property's value as text.

#include <memory>
#include <string>

#include "rtl/Object.h"
#include "rtl/StringList.h"

namespace wisp {

class TaRTTI : public rtl::TObject {
  RTL_CLASS(TaRTTI, rtl::TObject)

 public:
  // Every property the class of CheckObject lists, own class first, then
  // each ancestor's. Empty for no object or for this utility object.
  std::unique_ptr<rtl::TStringList> GetProps(const rtl::TObject* CheckObject) const;
  // The published readable properties (events left out) by name, and for
  // each of class type the dotted paths of the properties its class type
  // declares, walked by type (so also when the value is unset). A class
  // type already on the path being walked is not walked again.
  std::unique_ptr<rtl::TStringList> GetPropsR(const rtl::TObject* CheckObject) const;
  // The text form of the named property's value; empty for no object, for
  // this utility object, and for a name the class does not have.
  std::string GetPropVal(const rtl::TObject* aobject, const std::string& aPropname) const;

 private:
  void WalkType(rtl::TClass type, const std::string& prefix, rtl::TStringList& out,
                std::vector<rtl::TClass>& path) const;
};

// The shared utility, created at module start-up.
extern TaRTTI* aRTTI;

// Module start-up of libRTTI: creates aRTTI (kept for the process).
void InitRTTIModule();

}  // namespace wisp

/*
 * Passes the class descriptions of seven platform classes, from TPersistent to TBitmap, to
 * RegisterClasses in one list.
 */
#include "rtl/Classes.h"
#include "rtl/Graphics.h"
#include "rtl/StringList.h"
#include "rtl/TypeInfo.h"

namespace rtl {

void RegisterPlatformClasses() {
  RegisterClasses({TPersistent::StaticClass(), TComponent::StaticClass(),
                   TCollection::StaticClass(), TCollectionItem::StaticClass(),
                   TStringList::StaticClass(), TFont::StaticClass(), TBitmap::StaticClass()});
}

}  // namespace rtl

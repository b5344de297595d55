#pragma once

// Names and checks the serializer's writing and reading share.

#include <string>
#include <string_view>

#include "rtl/Text.h"

namespace wisp::serializer_detail {

// The element array of a generic list, and the property name that passes
// the published level rule without being published.
inline constexpr std::string_view kList = "List";
// The member that carries a property's comment precedes it under this prefix.
inline const std::string kCommentPrefix = "#Comment#->";
// The record field that holds the elements of an X-array.
inline constexpr std::string_view kXArrayField = "fArray";

// Reference-count bookkeeping is never written or read.
inline bool IsRefCount(std::string_view name) { return rtl::SameText(name, "refcount"); }

}  // namespace wisp::serializer_detail

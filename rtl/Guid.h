#pragma once

// The GUID record: described as a record with fields D1..D4 and flagged so
// that writers can give it its braced text form.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "rtl/Value.h"

namespace rtl {

struct TGUID {
  std::uint32_t D1 = 0;
  std::uint16_t D2 = 0;
  std::uint16_t D3 = 0;
  std::array<std::uint8_t, 8> D4{};
  bool operator==(const TGUID&) const = default;
  bool IsEmpty() const { return *this == TGUID{}; }
};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case.
std::string GUIDToString(const TGUID& guid);
// Accepts the 8-4-4-4-12 form with or without braces, either letter case.
bool TryStringToGUID(std::string_view text, TGUID& guid);
// As TryStringToGUID; raises EConvertError for invalid text.
TGUID StringToGUID(std::string_view text);

RTL_RECORD(TGUID, "System") {
  r.Field("D1", &TGUID::D1).Field("D2", &TGUID::D2).Field("D3", &TGUID::D3).Field("D4", &TGUID::D4);
}

}  // namespace rtl

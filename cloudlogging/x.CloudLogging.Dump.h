#pragma once

#include <string>

namespace rtl {
class TObject;
}

namespace wisp {

// The JSON text of an object dump: "@Class", then every field whose
// visibility is at least AMinFieldVisibility (private 0 .. published 3) and
// every published readable property, each name once, values as strings and
// objects nested up to AMaxNesting levels (the dumped object is level 1).
// An object met again is written as "(Class @ ADDRESS)". Empty when nothing
// is written (a nil object, or AMaxNesting below 1).
std::string DumpObjectToJson(const rtl::TObject* AValue, int AMinFieldVisibility,
                             int AMaxNesting);

}  // namespace wisp

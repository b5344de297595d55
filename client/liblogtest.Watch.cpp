// STAND-IN live-watch thread; see liblogtest.Watch.h.

#include "client/liblogtest.Watch.h"

namespace wisp {

TWatch::TWatch() : rtl::TThread(true), fallvalues(std::make_unique<rtl::TStringList>()) {}

TWatch::~TWatch() = default;

void TWatch::AddObject(rtl::TObject* /*aobject*/) {}

void TWatch::Execute() {}

}  // namespace wisp

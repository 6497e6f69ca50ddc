// The class object of FmtdIOCls, made on the first request and kept until the
// module is unloaded.
#pragma once

#include "quillform/unknwn.h"

namespace qf {

IClassFactory* fmtdIOClassObject() noexcept;

}  // namespace qf

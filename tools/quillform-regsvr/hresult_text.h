// The names and messages of the HRESULTs a registration can end with.
#pragma once

#include <string>

#include "quillform/wtypes.h"

namespace regsvr {

// "0x800703F1 ERROR_BADDB: The configuration registry database is corrupt."
std::string hresultText(HRESULT hr);

}  // namespace regsvr

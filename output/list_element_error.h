// The failure of WriteList when an element cannot be converted to the list's
// type.
#pragma once

#include "errors/loc_com_error.h"
#include "errors/win32_error.h"
#include "quillform/wtypes.h"

namespace qf {

// Message 123 for the element at index, with the conversion's failure text.
loc_com_error elementNotConverted(LONG index, const win32_error& failure);

}  // namespace qf

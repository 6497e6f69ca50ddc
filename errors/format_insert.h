// Message texts with insertions: "%1!d!" takes a 32-bit signed integer,
// "%2!s!" a NUL-terminated narrow string. Lines are broken at white space so
// that none exceeds 80 characters.
#pragma once

#include <string>

#include "quillform/wtypes.h"

namespace qf {

// The formatted text of message messageId; the table text itself when the
// insertion fails.
std::string formatInsert(UINT messageId, ...);

}  // namespace qf

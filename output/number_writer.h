// Numbers into the output stream: the number text form of a value that holds one
// of the numeric NumberTypes, written with one unformatted write after the stream's
// precision is set for that type.
#pragma once

#include "output/number_text.h"
#include "quillform/wtypes.h"

namespace qf {

class MessageOutputStream;

// Whether values of type vt (by value) have a number text form: VT_I2, VT_I4,
// VT_UI1, VT_R4 and VT_R8.
bool hasNumberText(INT vt) noexcept;

// The number text of value, whose type must have a number text form; at most
// numberTextCapacity characters at out. Returns the end of the text.
char* writeNumberText(char* out, const VARIANT& value) noexcept;

// Sets the stream precision of value's type, then writes its number text. A
// failure of the stream's buffer shows in the stream state only.
void writeNumber(MessageOutputStream& stream, const VARIANT& value);

}  // namespace qf

// Numbers into the output stream: the number text form of a value that holds one
// of the numeric NumberTypes, written with one unformatted write after the stream's
// precision is set for that type.
#pragma once

#include "output/number_text.h"
#include "output/number_type.h"
#include "quillform/wtypes.h"

namespace qf {

class MessageOutputStream;

// The number text of value, whose type must have a number text form (VT_I2, VT_I4,
// VT_UI1, VT_R4 or VT_R8); at most numberTextCapacity characters at out. Returns
// the end of the text.
char* writeNumberText(char* out, const VARIANT& value) noexcept;

// Sets the stream precision of type, the NumberType row of value's type, then
// writes value's number text. A failure of the stream's buffer shows in the
// stream state only.
void writeNumber(MessageOutputStream& stream, const VARIANT& value, const NumberTypeTraits& type);

}  // namespace qf

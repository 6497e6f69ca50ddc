#include "output/number_writer.h"

#include <cassert>

#include "transport/message_streams.h"

namespace qf {

char* writeNumberText(char* out, const VARIANT& value) noexcept {
    switch (value.vt) {
        case VT_I2:
            return writeIntegerText(out, value.iVal);
        case VT_I4:
            return writeIntegerText(out, value.lVal);
        case VT_UI1:
            return writeUnsignedText(out, value.bVal);
        case VT_R4:
            return writeR4Text(out, value.fltVal);
        case VT_R8:
            return writeR8Text(out, value.dblVal);
        default:
            // Callers check that the type has a precision first.
            assert(false);
            return out;
    }
}

void writeNumber(MessageOutputStream& stream, const VARIANT& value, const NumberTypeTraits& type) {
    stream.precision(type.precision);
    stream.writeFormatted<numberTextCapacity>(
        [&](char* out) { return writeNumberText(out, value); });
}

}  // namespace qf

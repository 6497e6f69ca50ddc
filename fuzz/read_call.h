// One read member of the formatted I/O object called as a fuzz input's call
// byte asks, and the shape its result must have; shared by the fuzz targets
// that feed replies to the read members. The call byte:
//   bits 0-1   0 ReadList, 1 ReadNumber, 2 ReadIEEEBlock, 3 ReadString
//   bit 2      flushToEnd
//   bit 3      BigEndian
//   bits 4-7   the NumberType, an index into numberTypes
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "quillform/formattedio.h"
#include "quillform/holders.h"
#include "tests/support/com_client.h"

namespace qf::fuzz {

[[noreturn]] inline void broken(const char* what) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
}

inline constexpr INT numberTypes[16] = {NumberType_UI1,
                                        NumberType_I2,
                                        NumberType_I4,
                                        NumberType_R4,
                                        NumberType_R8,
                                        NumberType_Any,
                                        NumberType_BSTR,
                                        NumberType_R8,
                                        NumberType_I4,
                                        NumberType_UI1,
                                        NumberType_Any,
                                        0,
                                        7,
                                        99,
                                        -1,
                                        0x2005};

// The element type of a successful array result, or VT_EMPTY for a type that
// cannot succeed.
inline VARTYPE listElementType(INT type) {
    switch (type) {
        case NumberType_UI1:
        case NumberType_I2:
        case NumberType_I4:
        case NumberType_R4:
        case NumberType_R8:
        case NumberType_BSTR:
            return static_cast<VARTYPE>(type);
        case NumberType_Any:
            return VT_VARIANT;
        default:
            return VT_EMPTY;
    }
}

inline void checkArray(const VARIANT& v, VARTYPE element) {
    if (element == VT_EMPTY) broken("an array for a type that has none");
    if (v.vt != (VT_ARRAY | element)) broken("array of another type");
    LONG lower = -1;
    if (SafeArrayGetDim(v.parray) != 1) broken("array of more than one dimension");
    if (SafeArrayGetLBound(v.parray, 1, &lower) != S_OK || lower != 0) broken("lower bound");
}

inline void readOnce(FormattedIO& io, std::uint8_t call, BSTR separators) {
    const INT type = numberTypes[call >> 4];
    const VARIANT_BOOL flush = (call & 4) ? VARIANT_TRUE : VARIANT_FALSE;
    io.put_BigEndian((call & 8) ? VARIANT_TRUE : VARIANT_FALSE);
    unique_variant result;
    HRESULT hr = S_OK;
    switch (call & 3) {
        case 0:
            hr = io.ReadList(static_cast<NumberType>(type), separators, result.get());
            if (SUCCEEDED(hr)) checkArray(result, listElementType(type));
            break;
        case 1:
            hr = io.ReadNumber(static_cast<NumberType>(type), flush, result.get());
            if (SUCCEEDED(hr) && result.vt != VT_R8) broken("a number that is not VT_R8");
            break;
        case 2:
            hr = io.ReadIEEEBlock(static_cast<NumberType>(type), VARIANT_TRUE, flush, result.get());
            if (SUCCEEDED(hr)) {
                const bool blockType = type != NumberType_BSTR && type != NumberType_Any;
                checkArray(result, blockType ? listElementType(type) : VARTYPE{VT_EMPTY});
            }
            break;
        case 3: {
            unique_bstr text;
            hr = io.ReadString(text.put());
            if (SUCCEEDED(hr) != (text.get() != nullptr)) broken("ReadString's text");
            break;
        }
    }
    if (SUCCEEDED(hr) && hr != S_OK) broken("a success other than S_OK");
    if (FAILED(hr) && result.vt != VT_EMPTY) broken("a failure with a result");
    // The calling thread's error object is left for the next call to replace.
    test::TakeThreadError();
}

}  // namespace qf::fuzz

// What the component knows about each NumberType, in one table: the VARTYPE a value
// becomes, the stream precision set before it is written, and its element size in a
// binary block. NumberType's values are VARTYPE codes, so a row is also found by the
// VARTYPE of a value that is already converted.
#pragma once

#include <cstddef>

#include "quillform/formattedio.h"

namespace qf {

struct NumberTypeTraits {
    NumberType type;
    // The type a value is converted to; VT_VARIANT for NumberType_Any (no conversion).
    VARTYPE vt;
    // Stream precision set before each number of this type is written; 0 for the types
    // that have no number text of their own (text, and Any, which writes text).
    int precision;
    // Bytes per element in a definite-length binary block; 0 for a type blocks refuse.
    std::size_t blockElementSize;
};

// clang-format off
inline constexpr NumberTypeTraits numberTypes[] = {
    // type           vt          precision  blockElementSize
    {NumberType_I2,   VT_I2,      5,         2},
    {NumberType_I4,   VT_I4,      10,        4},
    {NumberType_R4,   VT_R4,      7,         4},
    {NumberType_R8,   VT_R8,      15,        8},
    {NumberType_BSTR, VT_BSTR,    0,         0},
    {NumberType_Any,  VT_VARIANT, 0,         0},
    {NumberType_UI1,  VT_UI1,     3,         1},
};
// clang-format on

// The row of value, or nullptr when value is not one of the seven NumberTypes. Takes
// the raw integer because callers receive whatever a client passed.
constexpr const NumberTypeTraits* findNumberType(INT value) noexcept {
    for (const NumberTypeTraits& row : numberTypes) {
        if (row.type == value) return &row;
    }
    return nullptr;
}

constexpr bool isNumberType(INT value) noexcept {
    return findNumberType(value) != nullptr;
}

// The row of one of the seven values; for constants known to be in the table.
constexpr const NumberTypeTraits& numberTypeTraits(NumberType type) noexcept {
    return *findNumberType(type);
}

// Bytes per element of a binary block whose elements have type vt (VT_I2, VT_I4,
// VT_R4, VT_R8 or VT_UI1); 0 for every other type, which a block refuses.
constexpr std::size_t blockElementSize(VARTYPE vt) noexcept {
    const NumberTypeTraits* row = findNumberType(vt);
    return row ? row->blockElementSize : 0;
}

}  // namespace qf

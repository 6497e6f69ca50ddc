// How a list of each NumberType is read from a response, in one table beside the
// NumberType table of output/number_type.h: the scanner's ParseMode, whether text items
// are accepted, and the message for an item that is not accepted.
#pragma once

#include "errors/messages.h"
#include "output/number_type.h"
#include "parsing/scanner_codes.h"

namespace qf {

struct NumberTypeParse {
    NumberType type;
    // False for NumberType_BSTR: its items are split off by separators alone,
    // without the scanner.
    bool scanned;
    ParseMode mode;
    // Whether a text token is an item (NumberType_Any): otherwise only numbers are.
    bool acceptsText;
    // Raised for an item that is not accepted, formatted with the item's number
    // (message 128 has no insertion and ignores it).
    MessageRaise notAccepted;
};

// clang-format off
inline constexpr NumberTypeParse numberTypeParses[] = {
    // type            scanned  mode                acceptsText  notAccepted
    {NumberType_UI1,   true,    ParseMode_UI1List,  false,       msg::ItemNotInteger},
    {NumberType_I2,    true,    ParseMode_I2List,   false,       msg::ItemNotInteger},
    {NumberType_I4,    true,    ParseMode_I4List,   false,       msg::ItemNotInteger},
    {NumberType_R4,    true,    ParseMode_R4List,   false,       msg::ItemNotReal},
    {NumberType_R8,    true,    ParseMode_R8List,   false,       msg::ItemNotReal},
    {NumberType_Any,   true,    ParseMode_AnyList,  true,        msg::DataTerminated},
    {NumberType_BSTR,  false,   ParseMode{},        true,        msg::DataTerminated},
};
// clang-format on

// The row of a NumberType value, or nullptr when value is not one of the seven.
constexpr const NumberTypeParse* findNumberTypeParse(INT value) noexcept {
    for (const NumberTypeParse& row : numberTypeParses)
        if (row.type == value) return &row;
    return nullptr;
}

// The row of a list mode, or nullptr.
constexpr const NumberTypeParse* findListMode(ParseMode mode) noexcept {
    for (const NumberTypeParse& row : numberTypeParses)
        if (row.scanned && row.mode == mode) return &row;
    return nullptr;
}

}  // namespace qf

// How a list of each NumberType is read from a response, in one table beside the
// NumberType table of output/number_type.h: the scanner's ParseMode, whether text items
// are accepted, and the message for an item that is not accepted.
#pragma once

#include "errors/messages.h"
#include "output/number_type.h"
#include "parsing/scanner_codes.h"

namespace qf {

struct NumberTypeParse {
    // The NumberType's row of the NumberType table (its result's element type).
    const NumberTypeTraits& traits;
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
    // traits                           scanned mode               acceptsText notAccepted
    {numberTypeTraits(NumberType_UI1),  true,   ParseMode_UI1List, false,      msg::itemNotInteger},
    {numberTypeTraits(NumberType_I2),   true,   ParseMode_I2List,  false,      msg::itemNotInteger},
    {numberTypeTraits(NumberType_I4),   true,   ParseMode_I4List,  false,      msg::itemNotInteger},
    {numberTypeTraits(NumberType_R4),   true,   ParseMode_R4List,  false,      msg::itemNotReal},
    {numberTypeTraits(NumberType_R8),   true,   ParseMode_R8List,  false,      msg::itemNotReal},
    {numberTypeTraits(NumberType_Any),  true,   ParseMode_AnyList, true,       msg::dataTerminated},
    {numberTypeTraits(NumberType_BSTR), false,  ParseMode{},       true,       msg::dataTerminated},
};
// clang-format on

// The row of a NumberType value, or nullptr when value is not one of the seven.
constexpr const NumberTypeParse* findNumberTypeParse(INT value) noexcept {
    for (const NumberTypeParse& row : numberTypeParses)
        if (row.traits.type == value) return &row;
    return nullptr;
}

}  // namespace qf

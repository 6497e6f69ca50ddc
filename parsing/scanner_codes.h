// What a parse reads, and the tokens the response scanner hands out.
#pragma once

#include <cstdint>

namespace qf {

enum ParseMode : std::int32_t {
    ParseMode_UI1List = 9,
    ParseMode_I2List = 10,
    ParseMode_I4List = 11,
    ParseMode_R4List = 12,
    ParseMode_R8List = 13,
    ParseMode_AnyList = 15,
    // One number; the rest of the response is read ahead and handed back.
    ParseMode_Number = 17,
    // One number; the rest of the response is read and dropped.
    ParseMode_NumberFlush = 18,
};

enum Token : std::int32_t {
    Token_End = 0,        // the input is exhausted
    Token_Integer = 2,    // an integer in the signed 32-bit range: VT_I4
    Token_Newline = 3,    // a line feed
    Token_Separator = 6,  // one separator character
    Token_Real = 7,       // any other finite number: VT_R8
    Token_String = 8,     // a text item: VT_BSTR
};

}  // namespace qf

// The numbered messages of the module's string table, each with the help
// context and HRESULT of its raise. The help context belongs to the raise, not
// to the message: a message raised with different values has a row per use.
#pragma once

#include "quillform/wtypes.h"

struct MessageRaise {
    UINT id;
    DWORD helpContext;
    HRESULT hr;
};

// Response data that cannot be parsed or converted.
#define QF_E_PARSE _HRESULT_TYPEDEF_(0x80040041)

namespace msg {

inline constexpr MessageRaise BlockTooLarge{101, 1018, E_INVALIDARG};
inline constexpr MessageRaise NoBlockFound{103, 1019, QF_E_PARSE};
inline constexpr MessageRaise BlockTooShort{104, 1020, QF_E_PARSE};
inline constexpr MessageRaise BlockNotParsed{105, 1021, QF_E_PARSE};
inline constexpr MessageRaise BlockTypeUnsupported{106, 1024, E_INVALIDARG};
inline constexpr MessageRaise BlockSizeMismatch{106, 1024, QF_E_PARSE};
inline constexpr MessageRaise BlockArrayType{107, 1025, E_INVALIDARG};
inline constexpr MessageRaise NotSingleNumber{108, 1026, E_INVALIDARG};
inline constexpr MessageRaise NotNumeric{109, 1027, E_INVALIDARG};
inline constexpr MessageRaise BadNumberTypeWrite{110, 1028, E_INVALIDARG};
inline constexpr MessageRaise BadNumberTypeRead{110, 1028, QF_E_PARSE};
inline constexpr MessageRaise Multidimensional{111, 1029, E_INVALIDARG};
inline constexpr MessageRaise NoResource{112, 1030, E_FAIL};
inline constexpr MessageRaise NotAnArray{113, 1031, E_INVALIDARG};
inline constexpr MessageRaise EndOnEmptyBuffer{115, 1033, E_FAIL};
inline constexpr MessageRaise BadSeparator{116, 1035, E_INVALIDARG};
inline constexpr MessageRaise BufferSizeNotPositive{120, 1036, E_INVALIDARG};
inline constexpr MessageRaise BufferNotAllocated{121, 1037, E_OUTOFMEMORY};
inline constexpr MessageRaise ElementNotConverted{123, 1017,
                                                  E_INVALIDARG};      // FormatInsert %1!d! %2!s!
inline constexpr MessageRaise ItemNotInteger{125, 1034, QF_E_PARSE};  // FormatInsert %1!d!
inline constexpr MessageRaise ItemNotReal{126, 1034, QF_E_PARSE};     // FormatInsert %1!d!
inline constexpr MessageRaise ItemNotString{127, 1034, QF_E_PARSE};   // FormatInsert %1!d!
inline constexpr MessageRaise DataTerminated{128, 1034, QF_E_PARSE};  // FormatInsert
inline constexpr MessageRaise NotSingleNumberRead{129, 1049, QF_E_PARSE};
inline constexpr MessageRaise NotParsed{130, 1034, QF_E_PARSE};
inline constexpr MessageRaise InternalError{2009, 1011, E_UNEXPECTED};

// Texts without a raise of their own.
inline constexpr UINT HelpFileName = 117;  // "instrcom.chm"
inline constexpr UINT SourceText = 118;    // "Quillform"
inline constexpr UINT BadArray = 2003;     // win32_hresult_error
inline constexpr UINT NoMemory = 2004;     // win32_hresult_error, E_OUTOFMEMORY
inline constexpr UINT BadPointer = 2005;   // bad_pointer
inline constexpr UINT NotCoerced = 2008;   // win32_hresult_error

// The help context that a win32_hresult_error gets when it becomes a
// loc_com_error: at a member's edge, and inside the transport.
inline constexpr DWORD MemberEdgeHelpContext = 1017;
inline constexpr DWORD TransportHelpContext = 1011;

}  // namespace msg

// The numbered messages of the module's string table, each with the help
// context and HRESULT of its raise. The help context belongs to the raise, not
// to the message: a message raised with different values has a row per use.
#pragma once

#include "quillform/wtypes.h"

namespace qf {

struct MessageRaise {
    UINT id;
    DWORD helpContext;
    HRESULT hr;
};

// Response data that cannot be parsed or converted.
#define QF_E_PARSE _HRESULT_TYPEDEF_(0x80040041)

namespace msg {

inline constexpr MessageRaise blockTooLarge{101, 1018, E_INVALIDARG};
inline constexpr MessageRaise noBlockFound{103, 1019, QF_E_PARSE};
inline constexpr MessageRaise blockTooShort{104, 1020, QF_E_PARSE};
inline constexpr MessageRaise blockNotParsed{105, 1021, QF_E_PARSE};
inline constexpr MessageRaise blockTypeUnsupported{106, 1024, E_INVALIDARG};
inline constexpr MessageRaise blockSizeMismatch{106, 1024, QF_E_PARSE};
inline constexpr MessageRaise blockArrayType{107, 1025, E_INVALIDARG};
inline constexpr MessageRaise notSingleNumber{108, 1026, E_INVALIDARG};
inline constexpr MessageRaise notNumeric{109, 1027, E_INVALIDARG};
inline constexpr MessageRaise badNumberTypeWrite{110, 1028, E_INVALIDARG};
inline constexpr MessageRaise badNumberTypeRead{110, 1028, QF_E_PARSE};
inline constexpr MessageRaise multidimensional{111, 1029, E_INVALIDARG};
inline constexpr MessageRaise noResource{112, 1030, E_FAIL};
inline constexpr MessageRaise notAnArray{113, 1031, E_INVALIDARG};
inline constexpr MessageRaise endOnEmptyBuffer{115, 1033, E_FAIL};
inline constexpr MessageRaise badSeparator{116, 1035, E_INVALIDARG};
inline constexpr MessageRaise bufferSizeNotPositive{120, 1036, E_INVALIDARG};
inline constexpr MessageRaise bufferNotAllocated{121, 1037, E_OUTOFMEMORY};
inline constexpr MessageRaise elementNotConverted{123, 1017,
                                                  E_INVALIDARG};      // formatInsert %1!d! %2!s!
inline constexpr MessageRaise itemNotInteger{125, 1034, QF_E_PARSE};  // formatInsert %1!d!
inline constexpr MessageRaise itemNotReal{126, 1034, QF_E_PARSE};     // formatInsert %1!d!
inline constexpr MessageRaise itemNotString{127, 1034, QF_E_PARSE};   // formatInsert %1!d!
inline constexpr MessageRaise dataTerminated{128, 1034, QF_E_PARSE};  // formatInsert
inline constexpr MessageRaise notSingleNumberRead{129, 1049, QF_E_PARSE};
inline constexpr MessageRaise notParsed{130, 1034, QF_E_PARSE};
inline constexpr MessageRaise internalError{2009, 1011, E_UNEXPECTED};

// Texts without a raise of their own.
inline constexpr UINT helpFileName = 117;  // "instrcom.chm"
inline constexpr UINT sourceText = 118;    // "Quillform"
inline constexpr UINT badArray = 2003;     // win32_hresult_error
inline constexpr UINT noMemory = 2004;     // win32_hresult_error, E_OUTOFMEMORY
inline constexpr UINT badPointer = 2005;   // bad_pointer
inline constexpr UINT notCoerced = 2008;   // win32_hresult_error

// The help context that a win32_hresult_error gets when it becomes a
// loc_com_error: at a member's edge, and inside the transport.
inline constexpr DWORD memberEdgeHelpContext = 1017;
inline constexpr DWORD transportHelpContext = 1011;

}  // namespace msg

}  // namespace qf

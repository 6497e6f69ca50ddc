// How a failure raised inside a member becomes its HRESULT and the calling
// thread's error object. The rows are tried in order; a kind whose row the
// member does not have falls to the last one, E_UNEXPECTED without an error
// object.
#pragma once

#include <ios>

#include "quillform/wtypes.h"

namespace qf {

enum LadderRow : unsigned {
    // bad_pointer: E_POINTER, no error object.
    LadderRow_BadPointer = 1u << 0,
    // win32_error and win32_hresult_error: their HRESULT, a new error object
    // with help context 1017.
    LadderRow_Win32 = 1u << 1,
    // loc_com_error (formattedio_parse_error included): its HRESULT and its own
    // error object; the member's streams are cleared.
    LadderRow_LocCom = 1u << 2,
    // _com_error: its HRESULT, a new error object from its own information;
    // the member's streams are cleared.
    LadderRow_ComError = 1u << 3,
};

enum class ClearedStreams { None, Input, Output, Both };

struct MemberLadder {
    unsigned rows;
    ClearedStreams cleared;
    // Whether every failure, whatever its row, clears the member's streams.
    // The read members have it: a failure part-way through a response can leave
    // the input stream at its end, and the next read would then find an empty
    // response instead of the next one.
    bool clearsOnEveryFailure = false;
};

// Which rows each member has.
namespace ladder {

inline constexpr MemberLadder property{LadderRow_BadPointer, ClearedStreams::None};
inline constexpr MemberLadder ioGet = property;
inline constexpr MemberLadder ioPut = property;
inline constexpr MemberLadder bigEndianGet = property;
inline constexpr MemberLadder bigEndianPut = property;
inline constexpr MemberLadder writeString{
    LadderRow_BadPointer | LadderRow_LocCom | LadderRow_ComError, ClearedStreams::Output};
inline constexpr MemberLadder writeIEEEBlock = writeString;
inline constexpr MemberLadder writeNumber{
    LadderRow_BadPointer | LadderRow_Win32 | LadderRow_LocCom | LadderRow_ComError,
    ClearedStreams::Output};
inline constexpr MemberLadder writeList = writeNumber;
inline constexpr MemberLadder readString{LadderRow_BadPointer | LadderRow_LocCom,
                                         ClearedStreams::Input, true};
inline constexpr MemberLadder readNumber = readString;
inline constexpr MemberLadder readIEEEBlock = readString;
inline constexpr MemberLadder flushRead = readString;
inline constexpr MemberLadder readList{LadderRow_BadPointer | LadderRow_Win32 | LadderRow_LocCom,
                                       ClearedStreams::Input, true};
inline constexpr MemberLadder flushWrite{LadderRow_BadPointer | LadderRow_LocCom,
                                         ClearedStreams::Output};
inline constexpr MemberLadder setBufferSize{LadderRow_BadPointer | LadderRow_LocCom,
                                            ClearedStreams::Both};

}  // namespace ladder

// The result for the exception being handled; call only inside a catch
// handler. The streams are those of the object (null when detached).
HRESULT translateCurrentFailure(const MemberLadder& ladder, std::ios* input,
                                std::ios* output) noexcept;

}  // namespace qf

// Where this platform deliberately answers differently from the recorded
// platform answers (tests/data/oracle), and why. Every entry is tested by the
// test named with it. All other recorded answers are matched exactly.
//
//  1. VariantCopyInd of BYREF|ARRAY|t where t cannot be an array element
//     (0x6000, 0x600F, 0x6FFF ...): recorded S_OK with an ARRAY|t result that
//     VariantClear then refuses, so it could never be released. Here
//     E_INVALIDARG, the destination untouched.        (VariantSweep.*)
//  2. VariantCopyInd of BYREF|RECORD without a record description: recorded
//     E_INVALIDARG with the destination's vt already changed to VT_RECORD.
//     Here E_INVALIDARG with the destination untouched, as after every other
//     failed copy.                                    (VariantSweep.*)
//  3. VT_RECORD values are copied with IRecordInfo::RecordCreateCopy and
//     released with RecordDestroy, so whoever allocated a record frees it.
//     Recorded: GetSize + an allocation of the platform's own + RecordCopy, and
//     RecordClear on clearing, which leaves the copy's memory to nobody.
//                                                     (VariantRecord.*)
//  4. Null pointers on which the recorded platform crashes are refused:
//     VariantCopyInd of a by-reference VARIANT whose pointer is null,
//     SafeArrayPutElement with a null pv for elements that are not strings or
//     interfaces, Get/PutElement on a descriptor without data (E_INVALIDARG);
//     SafeArrayRedim of a descriptor without data only records the new bound;
//     SysAllocStringByteLen(NULL, 0xFFFFFFF0) gives NULL; QueryInterface with
//     a null out pointer gives E_POINTER.              (*NullPointers*)
//  5. SafeArrayAllocData on an array that already has data releases the old
//     data first (recorded: a fresh block replaces it and the old one leaks).
//  6. SafeArrayDestroyData of a vector whose data SafeArrayAllocData replaced
//     frees that block and nulls pvData (recorded: pvData kept, block leaked).
//  7. SafeArrayRedim growing caller-owned data (FADF_STATIC, FADF_AUTO,
//     FADF_EMBEDDED) moves it into a block of the array's own and drops those
//     flags (recorded: the flags stay, so the new block is never freed).
//  8. Indices are checked in 64-bit arithmetic: an element whose index is
//     beyond INT_MAX - lLbound is found when it exists (recorded: the upper
//     bound wraps and such elements are DISP_E_BADINDEX).  (SafeArrayBounds.*)
//
// Recorded lines about calls that this part of the platform does not make
// (VariantChangeTypeEx, whose conversions are tested with the conversions)
// are left out of the comparison.
#pragma once

#include <string>

namespace qf::test {

inline bool notAnsweredHere(const std::string& recordedLine) {
    return recordedLine.find("VariantChangeTypeEx(") != std::string::npos;
}

}  // namespace qf::test

// VARIANT lifecycle: VariantInit, VariantClear, VariantCopy and VariantCopyInd
// over every type, with reference counting, by-reference values, records, and
// what a failure leaves behind. Expected values are the platform's answers
// (tests/data/oracle: the copy sections of the conversion recording and
// platform_probe.txt) except where platform_deviations.h says otherwise.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "quillform/holders.h"
#include "tests/platform/counting_record_info.h"
#include "tests/platform/counting_unknown.h"
#include "tests/support/data_path.h"
#include "tests/support/oracle_print.h"

namespace {

using qf::unique_bstr;
using qf::unique_safearray;
using qf::unique_variant;
using qf::test::CountingRecordInfo;
using qf::test::CountingUnknown;
using qf::test::printHresult;
using qf::test::printVariant;

// The VARIANT is taken by reference, so a call such as result(VariantCopy(&d, &s), d) prints d as
// the copy left it, whichever argument is evaluated first.
std::string result(HRESULT hr, const VARIANT& v) {
    return printHresult(hr) + " " + printVariant(v);
}

// Returns a plain VARIANT with no destructor, so whatever a test stores in it is borrowed unless
// the test clears it. VariantInit zeroes the payload, and the null string, interface, array and
// record cases rely on that by leaving the pointer unset.
VARIANT make(VARTYPE vt) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    return v;
}

VARIANT i4(LONG value) {
    VARIANT v = make(VT_I4);
    v.lVal = value;
    return v;
}

// Builds a one-dimensional array with lower bound 0, so {1, 2} prints as I2;0..1. The holder owns
// it; tests that put a.get() into a plain VARIANT only lend it.
unique_safearray i2Array(std::initializer_list<SHORT> values) {
    SAFEARRAYBOUND bound = {static_cast<ULONG>(values.size()), 0};
    unique_safearray a(SafeArrayCreate(VT_I2, 1, &bound));
    LONG i = 0;
    for (SHORT v : values) {
        SafeArrayPutElement(a.get(), &i, &v);
        ++i;
    }
    return a;
}

// ---- Every VARTYPE, against the recorded sweep --------------------------------

struct SweepAnswer {
    VARTYPE vt;
    // The results of VariantClear, VariantCopy and VariantCopyInd, paired in that order with the
    // types below: the type left in the cleared VARIANT, then in the destination of each copy.
    HRESULT clearHr, copyHr, copyIndHr;
    VARTYPE afterClear, afterCopy, afterCopyInd;
};

// Keeps just the lines that match the whole sweep pattern and skips the rest of the probe output.
// A file that cannot be opened yields an empty vector, which the size check in the sweep test
// catches.
std::vector<SweepAnswer> recordedSweep() {
    std::ifstream in(qf::test::dataPath("oracle/platform_probe.txt"));
    std::vector<SweepAnswer> answers;
    std::string line;
    while (std::getline(in, line)) {
        SweepAnswer a;
        unsigned vt, c1, c2, c3, v1, v2, v3;
        // The symbolic name in parentheses is matched by %*[^)] but not stored, so it does not
        // count towards the 7 conversions. The arguments alternate result and type (c1, v1, c2,
        // v2, c3, v3), following the text rather than the declaration order.
        if (std::sscanf(line.c_str(),
                        "sweep vt=0x%x: Clear 0x%x(%*[^)]) vt->0x%x | Copy 0x%x(%*[^)]) "
                        "dst.vt=0x%x | CopyInd 0x%x(%*[^)]) dst.vt=0x%x",
                        &vt, &c1, &v1, &c2, &v2, &c3, &v3) != 7)
            continue;
        a.vt = static_cast<VARTYPE>(vt);
        // The code is read as unsigned because values such as 0x80020008 have the top bit set; the
        // cast keeps the bits and gives the negative HRESULT.
        a.clearHr = static_cast<HRESULT>(c1);
        a.copyHr = static_cast<HRESULT>(c2);
        a.copyIndHr = static_cast<HRESULT>(c3);
        a.afterClear = static_cast<VARTYPE>(v1);
        a.afterCopy = static_cast<VARTYPE>(v2);
        a.afterCopyInd = static_cast<VARTYPE>(v3);
        answers.push_back(a);
    }
    return answers;
}

// The probe's source VARIANT: zero payload, references to zeroed memory.
alignas(16) BYTE zeroTarget[64];
VARIANT sweepSource(VARTYPE vt) {
    // The buffer is shared by all by-reference sources, so it is zeroed again for each one. Read
    // through the reference it gives a zero number, a null pointer or a VT_EMPTY VARIANT,
    // depending on the type.
    std::memset(zeroTarget, 0, sizeof zeroTarget);
    VARIANT v;
    std::memset(&v, 0, sizeof v);
    v.vt = vt;
    if (vt & VT_BYREF) v.byref = zeroTarget;
    return v;
}

TEST(VariantSweep, ClearCopyAndCopyIndOfEveryType) {
    const auto answers = recordedSweep();
    // The exact count stops a missing file or a changed line format from passing as a loop over
    // too few answers.
    ASSERT_EQ(answers.size(), 300u);
    for (const auto& want : answers) {
        SCOPED_TRACE(qf::test::format("vt=0x%04X", want.vt));
        VARIANT s = sweepSource(want.vt);
        EXPECT_EQ(printHresult(VariantClear(&s)), printHresult(want.clearHr));
        EXPECT_EQ(s.vt, want.afterClear);

        // The source is rebuilt before each call because VariantClear has reset its type.
        // Overwriting it leaks nothing: its payload is zero or points at the static buffer.
        s = sweepSource(want.vt);
        // Starting from VT_I4 makes a refused copy visible: an untouched destination still has
        // type 3, while an emptied one would have type 0.
        VARIANT d = i4(42);
        EXPECT_EQ(printHresult(VariantCopy(&d, &s)), printHresult(want.copyHr));
        EXPECT_EQ(d.vt, want.afterCopy);
        VariantClear(&d);

        s = sweepSource(want.vt);
        d = i4(42);
        HRESULT wantHr = want.copyIndHr;
        VARTYPE wantVt = want.afterCopyInd;
        // The recorded VariantCopy answer serves as the test for a bad element type. For example,
        // 0x600F is VT_BYREF | VT_ARRAY | 15; if the recording shows its copy refused with
        // DISP_E_BADVARTYPE, VariantCopyInd is expected to return E_INVALIDARG instead of the
        // recorded answer.
        const bool refToBadArray = (want.vt & (VT_BYREF | VT_ARRAY)) == (VT_BYREF | VT_ARRAY) &&
                                   want.copyHr == DISP_E_BADVARTYPE;
        if (refToBadArray || want.vt == (VT_BYREF | VT_RECORD)) {
            // Deviations 1 and 2: refused, the destination untouched.
            wantHr = E_INVALIDARG;
            // VT_I4 is the type d was given by i4(42) just above, so this expects no change.
            wantVt = VT_I4;
        }
        EXPECT_EQ(printHresult(VariantCopyInd(&d, &s)), printHresult(wantHr));
        EXPECT_EQ(d.vt, wantVt);
        VariantClear(&d);
    }
}

// ---- The copy sections of the conversion recording ------------------------------

TEST(VariantCopy, RecordedCases) {
    LONG n42 = 42, n5 = 5;
    unique_bstr x(SysAllocString(u"x")), sText(SysAllocString(u"s"));
    // By-reference VARIANTs need the address of a BSTR or SAFEARRAY* variable, hence the raw
    // copies xRef and arrRef. The holders keep ownership and must outlive the table; the source
    // VARIANTs are not cleared.
    BSTR xRef = x.get();
    VARIANT inner5 = make(VT_BYREF | VT_I4);
    inner5.plVal = &n5;
    VARIANT innerS = make(VT_BSTR);
    innerS.bstrVal = sText.get();
    auto arr = i2Array({1, 2});
    SAFEARRAY* arrRef = arr.get();

    VARIANT bstrX = make(VT_BSTR), bstrNull = make(VT_BSTR), refI4 = make(VT_BYREF | VT_I4),
            refBstr = make(VT_BYREF | VT_BSTR), refVar5 = make(VT_BYREF | VT_VARIANT),
            refVarS = make(VT_BYREF | VT_VARIANT), refArr = make(VT_BYREF | VT_ARRAY | VT_I2),
            badRef = make(VT_BYREF), bad15 = make(15), badFFF = make(0x0FFF), null = make(VT_NULL);
    bstrX.bstrVal = x.get();
    refI4.plVal = &n42;
    refBstr.pbstrVal = &xRef;
    refVar5.pvarVal = &inner5;
    refVarS.pvarVal = &innerS;
    refArr.pparray = &arrRef;
    const VARIANT answer42 = i4(42);

    const struct {
        const VARIANT* src;
        const char* want;
    } cases[] = {
        {&answer42, "0x00000000(S_OK) vt=3(I4) val=42"},
        {&bstrX, "0x00000000(S_OK) vt=8(BSTR) val=\"x\""},
        {&bstrNull, "0x00000000(S_OK) vt=8(BSTR) val=\"\""},
        {&refI4, "0x00000000(S_OK) vt=0x4003(BYREF|I4) val=&42"},
        {&refBstr, "0x00000000(S_OK) vt=0x4008(BYREF|BSTR) val=&\"x\""},
        {&refVar5, "0x00000000(S_OK) vt=0x400C(BYREF|VARIANT) val=&{vt=0x4003(BYREF|I4) val=&5}"},
        {&refVarS, "0x00000000(S_OK) vt=0x400C(BYREF|VARIANT) val=&{vt=8(BSTR) val=\"s\"}"},
        {&refArr, "0x00000000(S_OK) vt=0x6002(BYREF|ARRAY|I2) val=&array(I2;0..1)[1,2]"},
        {&badRef, "0x80020008(DISP_E_BADVARTYPE) vt=0(EMPTY) val=-"},
        {&bad15, "0x80020008(DISP_E_BADVARTYPE) vt=0(EMPTY) val=-"},
        {&badFFF, "0x80020008(DISP_E_BADVARTYPE) vt=0(EMPTY) val=-"},
        {&null, "0x00000000(S_OK) vt=1(NULL) val=-"},
    };
    for (const auto& c : cases) {
        // A fresh, empty destination for each row, so the refused rows print vt=0(EMPTY) simply
        // because nothing was written.
        unique_variant d;
        EXPECT_EQ(result(VariantCopy(&d, c.src), d), c.want);
        // References are shared, never followed.
        if (c.src->vt & VT_BYREF && d.vt == c.src->vt) {
            // The type comparison in the condition leaves out badRef, whose copy is refused and
            // leaves d empty.
            EXPECT_EQ(d.byref, c.src->byref);
        }
        if (c.src->vt == VT_BSTR) {
            // For bstrNull the source pointer is null, so this also requires the copy to be an
            // allocated empty string rather than another null.
            EXPECT_NE(d.bstrVal, c.src->bstrVal);
        }
    }
}

TEST(VariantCopyInd, RecordedCases) {
    LONG n42 = 42, n5 = 5;
    unique_bstr x(SysAllocString(u"x")), sText(SysAllocString(u"s"));
    BSTR xRef = x.get();
    VARIANT plain5 = i4(5);
    VARIANT ref5 = make(VT_BYREF | VT_I4);
    ref5.plVal = &n5;
    VARIANT innerS = make(VT_BSTR);
    innerS.bstrVal = sText.get();
    auto arr = i2Array({1, 2});
    SAFEARRAY* arrRef = arr.get();

    VARIANT bstrX = make(VT_BSTR), bstrNull = make(VT_BSTR), refI4 = make(VT_BYREF | VT_I4),
            refBstr = make(VT_BYREF | VT_BSTR), refVarPlain = make(VT_BYREF | VT_VARIANT),
            refVarRef = make(VT_BYREF | VT_VARIANT), refVarS = make(VT_BYREF | VT_VARIANT),
            byValue = make(VT_ARRAY | VT_I2), refArr = make(VT_BYREF | VT_ARRAY | VT_I2),
            badRef = make(VT_BYREF), badFFF = make(0x0FFF), null = make(VT_NULL);
    bstrX.bstrVal = x.get();
    refI4.plVal = &n42;
    refBstr.pbstrVal = &xRef;
    refVarPlain.pvarVal = &plain5;
    // Two steps are followed here: refVarRef leads to the VARIANT ref5, which is itself a
    // reference to n5, and the copy is a plain VT_I4 of 5. The same source shape stays a VT_BYREF
    // | VT_VARIANT under VariantCopy.
    refVarRef.pvarVal = &ref5;
    refVarS.pvarVal = &innerS;
    byValue.parray = arr.get();
    refArr.pparray = &arrRef;

    const struct {
        const VARIANT* src;
        const char* want;
    } cases[] = {
        {&bstrX, "0x00000000(S_OK) vt=8(BSTR) val=\"x\""},
        {&bstrNull, "0x00000000(S_OK) vt=8(BSTR) val=\"\""},
        {&refI4, "0x00000000(S_OK) vt=3(I4) val=42"},
        {&refBstr, "0x00000000(S_OK) vt=8(BSTR) val=\"x\""},
        {&refVarPlain, "0x00000000(S_OK) vt=3(I4) val=5"},
        {&refVarRef, "0x00000000(S_OK) vt=3(I4) val=5"},
        {&refVarS, "0x00000000(S_OK) vt=8(BSTR) val=\"s\""},
        {&byValue, "0x00000000(S_OK) vt=0x2002(ARRAY|I2) val=array(I2;0..1)[1,2]"},
        {&refArr, "0x00000000(S_OK) vt=0x2002(ARRAY|I2) val=array(I2;0..1)[1,2]"},
        {&badRef, "0x80070057(E_INVALIDARG) vt=0(EMPTY) val=-"},
        {&badFFF, "0x80020008(DISP_E_BADVARTYPE) vt=0(EMPTY) val=-"},
        {&null, "0x00000000(S_OK) vt=1(NULL) val=-"},
    };
    for (const auto& c : cases) {
        unique_variant d;
        EXPECT_EQ(result(VariantCopyInd(&d, c.src), d), c.want);
        // Whatever was referenced is now owned: strings and arrays are new.
        if (d.vt == VT_BSTR) {
            EXPECT_NE(d.bstrVal, x.get());
        }
        if (d.vt & VT_ARRAY) {
            // Both array rows, byValue directly and refArr through arrRef, lead to the same arr,
            // so one comparison covers them.
            EXPECT_NE(d.parray, arr.get());
        }
    }
}

TEST(VariantCopy, DecimalsAndTheWholeValueAreCopied) {
    VARIANT src;
    std::memset(&src, 0, sizeof src);
    // A DECIMAL overlays the whole VARIANT: its scale lies in the bytes of wReserved1, outside the
    // eight-byte payload. Copying only the type and payload would lose the 2 and turn 2.50 into
    // 250.
    src.decVal.scale = 2;
    src.decVal.Lo64 = 250;
    src.vt = VT_DECIMAL;
    unique_variant d;
    ASSERT_EQ(VariantCopy(&d, &src), S_OK);
    EXPECT_EQ(d.vt, VT_DECIMAL);
    EXPECT_EQ(d.decVal.scale, 2);
    EXPECT_EQ(d.decVal.Lo64, 250u);

    // This DECIMAL stands alone, so its first word, which overlays vt in a VARIANT, is 0. The copy
    // must therefore set VT_DECIMAL itself and not take that word from the source.
    DECIMAL onePointFive{};
    onePointFive.scale = 1;
    onePointFive.Lo64 = 15;
    VARIANT ref = make(VT_BYREF | VT_DECIMAL);
    ref.pdecVal = &onePointFive;
    unique_variant e;
    ASSERT_EQ(VariantCopyInd(&e, &ref), S_OK);
    EXPECT_EQ(e.vt, VT_DECIMAL);
    EXPECT_EQ(e.decVal.scale, 1);
    EXPECT_EQ(e.decVal.Lo64, 15u);

    // A plain value is copied with its reserved words.
    VARIANT s = make(VT_I2);
    s.iVal = 7;
    s.wReserved1 = 0x1234;
    VARIANT garbage;
    std::memset(&garbage, 0xAA, sizeof garbage);
    // The destination is cleared before it is overwritten, so it needs a valid type that owns
    // nothing; the other bytes stay 0xAA to show what the copy writes.
    garbage.vt = VT_EMPTY;
    ASSERT_EQ(VariantCopy(&garbage, &s), S_OK);
    EXPECT_EQ(garbage.wReserved1, 0x1234);
    // Only iVal was set, the rest of the source payload being zero. Reading 7 through llVal proves
    // that all eight bytes were copied; a two-byte copy would leave 0xAA in the upper six.
    EXPECT_EQ(garbage.llVal, 7);
}

TEST(VariantCopy, OddByteLengthsSurvive) {
    unique_variant s, d;
    s.vt = VT_BSTR;
    // Three bytes make one whole UTF-16 unit, 0x6261 from 'a' and 'b', and a lone 0x63. A copy
    // sized by SysStringLen would count 3 / 2 = 1 unit and drop the last byte.
    s.bstrVal = SysAllocStringByteLen("abc", 3);
    EXPECT_EQ(result(VariantCopy(&d, &s), d),
              "0x00000000(S_OK) vt=8(BSTR) val=\"\\u6261\" bytelen=3 lastbyte=0x63");
}

TEST(VariantInitClear, InitZeroesClearOnlyResetsTheType) {
    VARIANT v;
    std::memset(&v, 0xAA, sizeof v);
    VariantInit(&v);
    const VARIANT zero{};
    EXPECT_EQ(std::memcmp(&v, &zero, sizeof v), 0);
    std::memset(&v, 0xAA, sizeof v);
    // VT_I4 owns nothing, so VariantClear has no reason to follow the 0xAA payload as a pointer.
    // The checks below show that only vt changes: the reserved word and the payload keep their old
    // bytes.
    v.vt = VT_I4;
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
    EXPECT_EQ(v.wReserved1, 0xAAAA);
    EXPECT_EQ(static_cast<ULONGLONG>(v.llVal), 0xAAAAAAAAAAAAAAAAu);
}

TEST(VariantClear, ReferencesAreNotReleased) {
    CountingUnknown f;
    IUnknown* p = &f;
    VARIANT v = make(VT_BYREF | VT_UNKNOWN);
    v.ppunkVal = &p;
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(f.releases, 0);
    BSTR kept = SysAllocString(u"keep");
    v = make(VT_BYREF | VT_BSTR);
    v.pbstrVal = &kept;
    EXPECT_EQ(VariantClear(&v), S_OK);
    // Reading the length after the clear shows that the string is still allocated; the test
    // remains its owner and frees it.
    EXPECT_EQ(SysStringLen(kept), 4u);
    SysFreeString(kept);
}

TEST(VariantClear, ALockedArrayIsReportedButTheVariantEmptied) {
    auto a = i2Array({1});
    SAFEARRAY* sa = a.get();
    // The array has two claimants here, the holder a and the VARIANT v. The lock makes
    // VariantClear refuse to destroy it, so the holder can still free it once; without the lock it
    // would be destroyed twice.
    ASSERT_EQ(SafeArrayLock(sa), S_OK);
    VARIANT v = make(VT_ARRAY | VT_I2);
    v.parray = sa;
    EXPECT_EQ(VariantClear(&v), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(v.vt, VT_EMPTY);
    ASSERT_EQ(SafeArrayUnlock(sa), S_OK);  // still alive: freed by its holder
}

TEST(VariantCopy, InterfacesAreCounted) {
    for (VARTYPE vt : {VT_UNKNOWN, VT_DISPATCH}) {
        CountingUnknown f;
        VARIANT s = make(vt);
        // punkVal is used for VT_DISPATCH too, because the interface pointers share the same
        // storage in the union. The source holds no count of its own and is not cleared, so the
        // counts seen below come from the copies.
        s.punkVal = &f;
        {
            // The inner scope ends the life of d, so its release can be counted straight after.
            unique_variant d;
            ASSERT_EQ(VariantCopy(&d, &s), S_OK);
            EXPECT_EQ(d.punkVal, &f);
            EXPECT_EQ(f.addRefs, 1);
            EXPECT_EQ(f.releases, 0);
        }
        EXPECT_EQ(f.releases, 1);
        // Copying onto itself changes nothing.
        EXPECT_EQ(VariantCopy(&s, &s), S_OK);
        EXPECT_EQ(f.addRefs, 1);
        // The object starts with one reference; the copy added one and its destruction took it
        // back. Still 1 after the self-copy means no unbalanced AddRef or Release.
        EXPECT_EQ(f.refs, 1u);
    }
}

TEST(VariantCopy, InterfacesByReference) {
    CountingUnknown f;
    IUnknown* p = &f;
    VARIANT ref = make(VT_BYREF | VT_UNKNOWN);
    ref.ppunkVal = &p;
    {
        unique_variant d;
        ASSERT_EQ(VariantCopy(&d, &ref), S_OK);
        EXPECT_EQ(d.ppunkVal, &p);
    }
    // Checked after d is destroyed: a sum of zero shows that neither the copy nor the cleanup of a
    // by-reference VARIANT touched the object.
    EXPECT_EQ(f.addRefs + f.releases, 0);
    {
        unique_variant d;
        ASSERT_EQ(VariantCopyInd(&d, &ref), S_OK);
        EXPECT_EQ(d.vt, VT_UNKNOWN);
        EXPECT_EQ(d.punkVal, &f);
        EXPECT_EQ(f.addRefs, 1);
    }
    EXPECT_EQ(f.releases, 1);
    VARIANT nullUnknown = make(VT_UNKNOWN);
    unique_variant d;
    EXPECT_EQ(result(VariantCopy(&d, &nullUnknown), d), "0x00000000(S_OK) vt=13(UNKNOWN) val=null");
}

TEST(VariantCopy, TheDestinationIsClearedFirst) {
    CountingUnknown f;
    VARIANT d = make(VT_UNKNOWN);
    // Hands the initial reference of f to d, so the single release counted below can only come
    // from VariantCopy clearing the old value.
    d.punkVal = &f;
    const VARIANT src = i4(1);
    EXPECT_EQ(VariantCopy(&d, &src), S_OK);
    EXPECT_EQ(f.releases, 1);
    EXPECT_EQ(d.vt, VT_I4);
}

TEST(VariantCopy, AFailureLeavesTheDestinationAlone) {
    CountingUnknown f;
    unique_bstr text(SysAllocString(u"x"));
    VARIANT bad = make(15), badRef = make(VT_BYREF);
    // A valid address, so the refusal below is due to the bare VT_BYREF type and not to a null
    // pointer.
    badRef.byref = zeroTarget;
    for (auto copy : {VariantCopy, VariantCopyInd}) {
        VARIANT d = make(VT_BSTR);
        d.bstrVal = text.get();
        EXPECT_EQ(copy(&d, &bad), DISP_E_BADVARTYPE);
        EXPECT_EQ(d.vt, VT_BSTR);
        EXPECT_EQ(d.bstrVal, text.get());
        d = make(VT_UNKNOWN);
        d.punkVal = &f;
        // Only failure is required because the two functions use different codes: the recorded
        // cases give DISP_E_BADVARTYPE for VariantCopy and E_INVALIDARG for VariantCopyInd.
        EXPECT_NE(copy(&d, &badRef), S_OK);
        EXPECT_EQ(d.vt, VT_UNKNOWN);
        // Zero releases means the source is checked before the destination is cleared. With the
        // opposite order, a refused copy would already have lost the old value.
        EXPECT_EQ(f.releases, 0);
    }
    // A destination that cannot be cleared makes the copy fail.
    const VARIANT src = i4(1);
    LONG n = 1;
    VARIANT ref = make(VT_BYREF | VT_I4);
    ref.plVal = &n;
    // Here the sources are valid and the destination has the unsupported type 15. Its own clearing
    // fails, and that error is returned with the type left as it was, on both the direct and the
    // by-reference path.
    VARIANT d = make(15);
    EXPECT_EQ(VariantCopy(&d, &src), DISP_E_BADVARTYPE);
    EXPECT_EQ(d.vt, 15);
    EXPECT_EQ(VariantCopyInd(&d, &ref), DISP_E_BADVARTYPE);
    EXPECT_EQ(d.vt, 15);
}

TEST(VariantCopy, SameVariant) {
    unique_variant v;
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(u"same");
    const BSTR before = v.bstrVal;
    EXPECT_EQ(VariantCopy(&v, &v), S_OK);
    // The same pointer shows that the string was not freed and allocated anew. Clearing the
    // destination first would free the very text to be copied.
    EXPECT_EQ(v.bstrVal, before);
    // In place, a reference becomes a copy of what it referenced.
    unique_bstr target(SysAllocString(u"ref"));
    BSTR ref = target.get();
    unique_variant r;
    r.vt = VT_BYREF | VT_BSTR;
    r.pbstrVal = &ref;
    // The reference has to be read before r is overwritten, since source and destination are one
    // VARIANT. Afterwards r owns a new string and target still owns the old one, so each is freed
    // once.
    EXPECT_EQ(VariantCopyInd(&r, &r), S_OK);
    EXPECT_EQ(result(S_OK, r), "0x00000000(S_OK) vt=8(BSTR) val=\"ref\"");
    EXPECT_NE(r.bstrVal, target.get());
}

TEST(VariantCopy, ArraysAreCopiedDeeply) {
    auto a = i2Array({1, 2, 3});
    VARIANT v = make(VT_ARRAY | VT_I2);
    v.parray = a.get();
    unique_variant d;
    ASSERT_EQ(VariantCopy(&d, &v), S_OK);
    EXPECT_NE(d.parray, a.get());
    LONG i = 0;
    SHORT n = 99;
    // Changes element 0 of the original after the copy; d must still print 1 there, not 99, which
    // shows that the elements are separate as well as the descriptor.
    SafeArrayPutElement(a.get(), &i, &n);
    EXPECT_EQ(printVariant(d), "vt=0x2002(ARRAY|I2) val=array(I2;0..2)[1,2,3]");
    // A null array pointer is a valid source: the copy succeeds, keeps the array type and holds
    // null.
    VARIANT none = make(VT_ARRAY | VT_I4);
    unique_variant e;
    EXPECT_EQ(result(VariantCopy(&e, &none), e),
              "0x00000000(S_OK) vt=0x2003(ARRAY|I4) val=array(null)");
}

TEST(VariantCopyInd, ReferencesToVariants) {
    SAFEARRAYBOUND two = {2, 0};
    unique_safearray a(SafeArrayCreate(VT_I4, 1, &two));
    SAFEARRAY* aRef = a.get();
    LONG n9 = 9;
    VARIANT ref9 = make(VT_BYREF | VT_I4);
    ref9.plVal = &n9;
    VARIANT refRef9 = make(VT_BYREF | VT_VARIANT);
    refRef9.pvarVal = &ref9;
    // Each entry becomes the target of a VT_BYREF | VT_VARIANT source. Entry 0 is refused although
    // its chain ends at a readable 9, because it is itself a reference to a VARIANT; a target such
    // as VT_BYREF | VT_ARRAY | VT_I4 is followed one step further.
    VARIANT inner[] = {refRef9,
                       make(15),
                       make(VT_EMPTY),
                       make(VT_ARRAY | VT_I4),
                       make(VT_BYREF | VT_ARRAY | VT_I4),
                       make(VT_BSTR)};
    // Entries 3 and 4 reach the same array, one directly and one through aRef, so both print the
    // zeroes SafeArrayCreate fills in, and both copies must differ from a.get().
    inner[3].parray = a.get();
    inner[4].pparray = &aRef;
    const char* want[] = {
        "0x80070057(E_INVALIDARG) vt=0(EMPTY) val=-",  // no reference to a reference
        "0x80020008(DISP_E_BADVARTYPE) vt=0(EMPTY) val=-",
        "0x00000000(S_OK) vt=0(EMPTY) val=-",
        "0x00000000(S_OK) vt=0x2003(ARRAY|I4) val=array(I4;0..1)[0,0]",
        "0x00000000(S_OK) vt=0x2003(ARRAY|I4) val=array(I4;0..1)[0,0]",
        "0x00000000(S_OK) vt=8(BSTR) val=\"\"",
    };
    for (std::size_t k = 0; k < std::size(inner); ++k) {
        VARIANT src = make(VT_BYREF | VT_VARIANT);
        src.pvarVal = &inner[k];
        unique_variant d;
        EXPECT_EQ(result(VariantCopyInd(&d, &src), d), want[k]) << k;
        if (d.vt & VT_ARRAY) {
            EXPECT_NE(d.parray, a.get());
        }
    }
}

TEST(VariantCopyIndNullPointers, AReferenceToNothingIsRefused) {
    // Deviation 4: the platform crashes on these.
    for (VARTYPE vt : {VT_BYREF | VT_VARIANT, VT_BYREF | VT_I4, VT_BYREF | VT_ARRAY | VT_I4}) {
        // The payload is left null by make, so the reference itself points nowhere, for a VARIANT,
        // a number and an array alike.
        VARIANT src = make(vt);
        unique_variant d;
        EXPECT_EQ(VariantCopyInd(&d, &src), E_INVALIDARG) << vt;
        EXPECT_EQ(d.vt, VT_EMPTY);
    }
}

TEST(VariantRecord, CopiesAreMadeAndDestroyedByTheRecordDescription) {
    // Deviation 3: RecordCreateCopy and RecordDestroy, not an allocation of
    // our own and RecordClear.
    CountingRecordInfo info;
    void* record = info.RecordCreate();
    std::memcpy(record, "12345678", 8);
    VARIANT src = make(VT_RECORD);
    src.pvRecord = record;
    src.pRecInfo = &info;
    // A plain VARIANT rather than a holder, so that each clear is explicit and the counts can be
    // checked right after it.
    VARIANT d = make(VT_EMPTY);
    ASSERT_EQ(VariantCopy(&d, &src), S_OK);
    EXPECT_EQ(d.vt, VT_RECORD);
    EXPECT_EQ(d.pRecInfo, &info);
    EXPECT_NE(d.pvRecord, record);
    EXPECT_EQ(std::memcmp(d.pvRecord, "12345678", 8), 0);
    // One reference is the test's own and one belongs to the copy. Clearing d gives back the
    // second and destroys only the copied record.
    EXPECT_EQ(info.refs, 2u);
    EXPECT_EQ(VariantClear(&d), S_OK);
    EXPECT_EQ(info.destroys, 1);
    EXPECT_EQ(info.refs, 1u);

    // By reference: shared by VariantCopy, copied by VariantCopyInd.
    src.vt = VT_BYREF | VT_RECORD;
    ASSERT_EQ(VariantCopy(&d, &src), S_OK);
    EXPECT_EQ(d.pvRecord, record);
    EXPECT_EQ(VariantClear(&d), S_OK);
    EXPECT_EQ(info.refs, 1u);
    ASSERT_EQ(VariantCopyInd(&d, &src), S_OK);
    EXPECT_EQ(d.vt, VT_RECORD);
    EXPECT_NE(d.pvRecord, record);
    EXPECT_EQ(VariantClear(&d), S_OK);
    EXPECT_EQ(info.refs, 1u);

    // The original, owned by its VARIANT, is destroyed with it.
    src.vt = VT_RECORD;
    EXPECT_EQ(VariantClear(&src), S_OK);
    // Three destroys: the first copy, the VariantCopyInd copy and the original. Clearing the
    // by-reference copy destroyed nothing, or the total would be 4. The last clear also releases
    // the initial reference, which brings refs to 0.
    EXPECT_EQ(info.destroys, 3);
    EXPECT_EQ(info.refs, 0u);

    // A record VARIANT with neither data nor description must still copy and clear without error,
    // keeping its type.
    VARIANT empty = make(VT_RECORD);
    EXPECT_EQ(VariantCopy(&d, &empty), S_OK);
    EXPECT_EQ(d.vt, VT_RECORD);
    EXPECT_EQ(VariantClear(&d), S_OK);
}

}  // namespace

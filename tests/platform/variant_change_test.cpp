// What the recorded cases cannot show: ownership through a conversion in place and
// from references, what a failure leaves behind, and the directly called functions
// where they differ from VariantChangeType. (Values are checked by the corpus test.)
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "quillform/holders.h"
#include "quillform/oleauto.h"

namespace {

// Converts small hand-made values with VariantChangeTypeEx, then checks the type tag, the payload
// and the raw pointers, because an equal value alone cannot show whether memory was copied, kept
// or freed. Sources and results that own something sit in qf::unique_variant, while plain VARIANTs
// borrow storage from the test and are cleared by hand only once a conversion has given them a
// string. The failure tests save the destination's pointer first and compare it after the call.
// The last tests call the VarXxx functions directly, using a preset result value to show that a
// refused conversion writes nothing.
std::u16string text(BSTR s) {
    // SysStringLen takes the stored length, so characters after an embedded NUL would still count.
    // A null BSTR becomes a visible marker and cannot pass for empty text.
    return s ? std::u16string(s, SysStringLen(s)) : u"(null)";
}

// Setting the tag and payload directly is fine here because a fresh variant owns nothing that
// would have to be released first.
qf::unique_variant number(double d) {
    qf::unique_variant v;
    v.vt = VT_R8;
    v.dblVal = d;
    return v;
}

// The allocated string belongs to the returned variant, so a caller must not free bstrVal itself.
qf::unique_variant textVariant(const char16_t* s) {
    qf::unique_variant v;
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(s);
    return v;
}

// ---- in place ---------------------------------------------------------------------------

TEST(VariantChangeInPlace, ReplacesTheValueAndReleasesTheOldOne) {
    qf::unique_variant v = textVariant(u"abc");
    // Source and destination are one object and the type already matches, so the text must be
    // copied before the old string is released.
    ASSERT_EQ(VariantChangeTypeEx(&v, &v, 1033, 0, VT_BSTR), S_OK);  // a copy, the old freed
    EXPECT_EQ(text(v.bstrVal), u"abc");

    qf::unique_variant n = number(2.5);
    ASSERT_EQ(VariantChangeTypeEx(&n, &n, 1033, 0, VT_BSTR), S_OK);
    EXPECT_EQ(n.vt, VT_BSTR);
    EXPECT_EQ(text(n.bstrVal), u"2.5");
    ASSERT_EQ(VariantChangeTypeEx(&n, &n, 1033, 0, VT_ARRAY | VT_UI1), S_OK);
    EXPECT_EQ(n.vt, VT_ARRAY | VT_UI1);
    // "2.5" is three UTF-16 units of two bytes, so 3 * 2 = 6 elements; the terminator is not
    // counted.
    EXPECT_EQ(n.parray->rgsabound[0].cElements, 6u);  // the three characters' bytes
}

TEST(VariantChangeInPlace, FailureLeavesTheSourceAsItWas) {
    qf::unique_variant v = textVariant(u"keep");
    // Comparing the pointer also catches a string that was freed and rebuilt with the same
    // characters.
    const BSTR before = v.bstrVal;
    EXPECT_EQ(VariantChangeTypeEx(&v, &v, 1033, 0, VT_ERROR), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(v.vt, VT_BSTR);
    EXPECT_EQ(v.bstrVal, before);
    EXPECT_EQ(text(v.bstrVal), u"keep");

    // 70000 lies above the VT_I2 maximum of 32767. With a single VARIANT as both ends, a tag or
    // payload written before the range check would destroy the source.
    qf::unique_variant n = number(70000);
    EXPECT_EQ(VariantChangeTypeEx(&n, &n, 1033, 0, VT_I2), DISP_E_OVERFLOW);
    EXPECT_EQ(n.vt, VT_R8);
    EXPECT_EQ(n.dblVal, 70000);
}

// ---- by reference ------------------------------------------------------------------------

TEST(VariantChangeByReference, ReadsThroughTheReferenceAndCopies) {
    BSTR owned = SysAllocString(u"by ref");
    // A plain VARIANT, because it only points at the caller's string and must not free it.
    VARIANT ref;
    ref.vt = VT_BYREF | VT_BSTR;
    ref.pbstrVal = &owned;
    qf::unique_variant out;
    ASSERT_EQ(VariantChangeTypeEx(&out, &ref, 1033, 0, VT_BSTR), S_OK);
    EXPECT_NE(out.bstrVal, owned);  // a copy: the referenced text stays the caller's
    EXPECT_EQ(text(out.bstrVal), u"by ref");
    EXPECT_EQ(text(owned), u"by ref");
    // The result owns a separate copy, so this releases the caller's string alone; a shared
    // pointer would be freed twice.
    SysFreeString(owned);
}

TEST(VariantChangeByReference, InPlaceReplacesTheReferenceNotTheReferencedValue) {
    LONG value = 42;
    VARIANT v;
    v.vt = VT_BYREF | VT_I4;
    v.plVal = &value;
    // Only the VARIANT holding the reference is overwritten. Writing the result through plVal
    // would put a string pointer into a LONG.
    ASSERT_EQ(VariantChangeTypeEx(&v, &v, 1033, 0, VT_BSTR), S_OK);
    EXPECT_EQ(v.vt, VT_BSTR);
    EXPECT_EQ(text(v.bstrVal), u"42");
    EXPECT_EQ(value, 42);
    // The conversion turned a borrowing VARIANT into one that owns a BSTR, so it now needs an
    // explicit clear.
    VariantClear(&v);
}

TEST(VariantChangeByReference, NestedAndMissingReferences) {
    SHORT value = -5;
    VARIANT inner;
    inner.vt = VT_BYREF | VT_I2;
    inner.piVal = &value;
    VARIANT outer;
    outer.vt = VT_BYREF | VT_VARIANT;
    outer.pvarVal = &inner;
    qf::unique_variant out;
    ASSERT_EQ(VariantChangeTypeEx(&out, &outer, 1033, 0, VT_R8), S_OK);  // followed twice
    EXPECT_EQ(out.dblVal, -5.0);

    VARIANT twice;
    twice.vt = VT_BYREF | VT_VARIANT;
    twice.pvarVal = &outer;  // a reference to a reference to a VARIANT
    // One step from VARIANT to VARIANT is followed, as with outer to inner. Here the VARIANT
    // reached is itself a reference to a VARIANT, which is refused.
    EXPECT_EQ(VariantChangeTypeEx(&out, &twice, 1033, 0, VT_R8), E_INVALIDARG);

    VARIANT dangling;
    dangling.vt = VT_BYREF | VT_I4;
    dangling.plVal = nullptr;
    EXPECT_EQ(VariantChangeTypeEx(&out, &dangling, 1033, 0, VT_R8), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(out.vt, VT_R8);  // the earlier result, untouched
}

// ---- failure states ----------------------------------------------------------------------

TEST(VariantChangeFailure, LeavesTheDestinationUntouched) {
    qf::unique_variant dest = textVariant(u"mine");
    const BSTR before = dest.bstrVal;
    // 1e10 is beyond the range of VT_I4, which gives the overflow row; the other rows fail because
    // of the requested type.
    const qf::unique_variant big = number(1e10);
    const struct {
        VARTYPE vt;
        HRESULT hr;
    } cases[] = {{VT_I4, DISP_E_OVERFLOW},
                 {VT_ERROR, DISP_E_TYPEMISMATCH},
                 {15, DISP_E_BADVARTYPE},
                 {VT_BYREF | VT_I4, DISP_E_TYPEMISMATCH},
                 {VT_ARRAY | VT_I4, DISP_E_TYPEMISMATCH}};
    // The same destination serves each row, so damage done by one failure would also show in the
    // rows after it.
    for (const auto& c : cases) {
        EXPECT_EQ(VariantChangeTypeEx(&dest, &big, 1033, 0, c.vt), c.hr) << c.vt;
        EXPECT_EQ(dest.vt, VT_BSTR);
        EXPECT_EQ(dest.bstrVal, before);
    }
    EXPECT_EQ(VariantChangeTypeEx(nullptr, &big, 1033, 0, VT_I4), E_INVALIDARG);
    EXPECT_EQ(VariantChangeTypeEx(&dest, nullptr, 1033, 0, VT_I4), E_INVALIDARG);
}

TEST(VariantChangeFailure, SuccessReleasesWhatTheDestinationHeld) {
    qf::unique_variant dest = textVariant(u"released");  // a leak would show under ASan
    const qf::unique_variant v = number(1.5);
    ASSERT_EQ(VariantChangeTypeEx(&dest, &v, 1033, 0, VT_I4), S_OK);
    EXPECT_EQ(dest.vt, VT_I4);
    // 1.5 is a tie between 1 and 2 and goes to the even neighbour.
    EXPECT_EQ(dest.lVal, 2);
}

// An object that counts its references; it has no IDispatch.
struct CountedObject : IUnknown {
    // Starts at one for the test's own reference. The object lives on the stack, so Release only
    // counts and never deletes.
    ULONG refs = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        // Refusing other interfaces is what makes the VT_DISPATCH conversion below fail with a
        // type mismatch.
        if (!IsEqualIID(iid, IID_IUnknown)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
};

TEST(VariantChangeFailure, ObjectsKeepTheirReferenceCounts) {
    CountedObject object;
    VARIANT v;
    v.vt = VT_UNKNOWN;
    v.punkVal = &object;
    qf::unique_variant out;
    EXPECT_EQ(VariantChangeTypeEx(&out, &v, 1033, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantChangeTypeEx(&out, &v, 1033, 0, VT_DISPATCH), DISP_E_TYPEMISMATCH);
    // Any reference taken during the two failed conversions must have been given back.
    EXPECT_EQ(object.refs, 1u);
    ASSERT_EQ(VariantChangeTypeEx(&out, &v, 1033, 0, VT_UNKNOWN), S_OK);
    // Copying the pointer adds one reference, 1 to 2, and resetting the result takes it back to 1.
    EXPECT_EQ(object.refs, 2u);
    out.reset();
    EXPECT_EQ(object.refs, 1u);
}

// ---- the functions behind VariantChangeType, called directly --------------------------------

TEST(VarFunctions, RangeChecksWhereVariantChangeTypeCarriesBits) {
    USHORT us = 7;
    EXPECT_EQ(VarUI2FromI2(-1, &us), DISP_E_OVERFLOW);
    EXPECT_EQ(us, 7);
    VARIANT v;
    v.vt = VT_I2;
    v.iVal = -1;
    qf::unique_variant out;
    // The conversion keeps the 16 bits of -1, 0xFFFF, which read as 65535 without a sign; the
    // direct call above refuses the same input.
    ASSERT_EQ(VariantChangeTypeEx(&out, &v, 1033, 0, VT_UI2), S_OK);
    EXPECT_EQ(out.uiVal, 65535);

    LONG l = 0;
    EXPECT_EQ(VarI4FromR8(2.5, &l), S_OK);
    EXPECT_EQ(l, 2);
    EXPECT_EQ(VarI4FromR8(-3.5, &l), S_OK);
    EXPECT_EQ(l, -4);
    // The tie rounds to the even 2147483648, one above the LONG maximum, so the range check has to
    // follow the rounding.
    EXPECT_EQ(VarI4FromR8(2147483647.5, &l), DISP_E_OVERFLOW);
    EXPECT_EQ(VarI4FromR8(1.0, nullptr), E_INVALIDARG);

    // A double a little above the largest float still rounds down to it, up to the
    // platform's limit, which lies short of the halfway point.
    constexpr double kLimit = 3.402823567797336e38;
    FLOAT f = 0;
    EXPECT_EQ(VarR4FromR8(kLimit, &f), S_OK);
    EXPECT_EQ(f, std::numeric_limits<float>::max());
    EXPECT_EQ(VarR4FromDate(-kLimit, &f), S_OK);
    EXPECT_EQ(f, -std::numeric_limits<float>::max());
    // Replaces the earlier result with a known value, so the next check can tell that the failing
    // call wrote nothing.
    f = 7;
    EXPECT_EQ(VarR4FromR8(std::nextafter(kLimit, INFINITY), &f), DISP_E_OVERFLOW);
    EXPECT_EQ(f, 7);
}

TEST(VarFunctions, TextForms) {
    // Captureless lambdas convert to plain function pointers, so functions with different inputs
    // share one table. In 36526.75 the whole part is 1 January 2000 and .75 of a day is 18:00;
    // flag 0x2 keeps the date alone and 0x1 the time alone.
    const struct {
        HRESULT (*make)(BSTR*);
        const char16_t* expected;
    } cases[] = {
        {[](BSTR* s) { return VarBstrFromBool(VARIANT_TRUE, 1033, 0, s); }, u"True"},
        {[](BSTR* s) { return VarBstrFromBool(VARIANT_FALSE, 1033, 0, s); }, u"False"},
        {[](BSTR* s) { return VarBstrFromDate(36526.75, 1033, 0, s); }, u"1/1/2000 6:00:00 PM"},
        {[](BSTR* s) { return VarBstrFromDate(36526.75, 1033, 0x2, s); }, u"1/1/2000"},
        {[](BSTR* s) { return VarBstrFromDate(36526.75, 1033, 0x1, s); }, u"6:00:00 PM"},
        // A fraction of at most 1e-12 of a day is no time.
        {[](BSTR* s) { return VarBstrFromDate(2.0000000000000004, 1033, 0, s); }, u"1/1/1900"},
        {[](BSTR* s) { return VarBstrFromDate(2.000000000002, 1033, 0, s); },
         u"1/1/1900 12:00:00 AM"},
        {[](BSTR* s) { return VarBstrFromR8(1e-7, 1033, 0, s); }, u"1E-07"},
        {[](BSTR* s) { return VarBstrFromR4(16777217.0f, 1033, 0, s); }, u"1.677722E+07"},
        {[](BSTR* s) { return VarBstrFromI8(INT64_MIN, 1033, 0, s); }, u"-9223372036854775808"},
    };
    for (const auto& c : cases) {
        qf::unique_bstr s;
        ASSERT_EQ(c.make(s.put()), S_OK);
        EXPECT_EQ(text(s.get()), c.expected);
    }
    EXPECT_EQ(VarBstrFromDate(2958466.0, 1033, 0, nullptr), E_INVALIDARG);
    qf::unique_bstr none;
    // 2958466 is the day after 31 December 9999, so it has no text form and the holder stays
    // empty.
    EXPECT_EQ(VarBstrFromDate(2958466.0, 1033, 0, none.put()), E_INVALIDARG);
    EXPECT_FALSE(none);
}

}  // namespace

// The automation helpers: pointer checks, text conversions and SAFEARRAY calls.
#include <gtest/gtest.h>

#include <climits>

#include "errors/messages.h"
#include "errors/pointer_checks.h"
#include "errors/safearray_ops.h"
#include "errors/text_conversions.h"
#include "errors/win32_error.h"
#include "tests/support/com_client.h"

namespace qf::test {
namespace {

TEST(PointerChecks, NullIsRefused) {
    EXPECT_THROW(checkReadable(nullptr, 2), bad_pointer);
    EXPECT_THROW(checkWritable(nullptr, 8), bad_pointer);
    EXPECT_THROW(checkOutVariant(nullptr), bad_pointer);
}

TEST(PointerChecks, WritableSlotIsZeroedFirst) {
    void* slot = reinterpret_cast<void*>(0x1234);
    checkWritable(&slot, interfaceBytes);
    EXPECT_EQ(slot, nullptr);
    VARIANT_BOOL flag = VARIANT_TRUE;
    checkWritable(&flag, variantBoolBytes);
    EXPECT_EQ(flag, 0);
}

TEST(PointerChecks, OutVariantBecomesEmptyWithoutBeingReleased) {
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = reinterpret_cast<BSTR>(0x1);  // would crash if released
    checkOutVariant(&v);
    EXPECT_EQ(v.vt, VT_EMPTY);
}

TEST(TextConversions, NarrowEndsAtTheFirstNul) {
    const OLECHAR text[] = {u'A', u'B', 0, u'C', u'D', 0};
    qf::unique_bstr s(SysAllocStringLen(text, 5));
    EXPECT_EQ(toNarrow(s.get()), std::optional<std::string>("AB"));
    EXPECT_EQ(toNarrow(nullptr), std::nullopt);
    EXPECT_EQ(toNarrow(u""), std::optional<std::string>(""));
    EXPECT_EQ(toNarrow(u"\u20ac\u00e9"), std::optional<std::string>("\x80\xe9"));
}

TEST(TextConversions, CountedWideKeepsNulBytes) {
    qf::unique_bstr s = toWide("A\0B", 3);
    ASSERT_EQ(s.length(), 3u);
    EXPECT_EQ(s.get()[0], u'A');
    EXPECT_EQ(s.get()[1], u'\0');
    EXPECT_EQ(s.get()[2], u'B');
    qf::unique_bstr empty = toWide("", 0);
    ASSERT_NE(empty.get(), nullptr);
    EXPECT_EQ(empty.length(), 0u);
}

TEST(TextConversions, TerminatedWideAndCopies) {
    EXPECT_EQ(toWide(nullptr).get(), nullptr);
    qf::unique_bstr s = toWide("caf\xe9");
    EXPECT_EQ(s.length(), 4u);
    EXPECT_EQ(s.get()[3], u'\u00e9');
    const OLECHAR text[] = {u'x', 0, u'y'};
    qf::unique_bstr withNul(SysAllocStringLen(text, 3));
    EXPECT_EQ(bstrCopy(withNul.get()).length(), 1u);
    EXPECT_EQ(bstrCopy(nullptr).get(), nullptr);
    BstrText arg(withNul.get());
    EXPECT_EQ(arg.narrow(), std::optional<std::string>("x"));
}

template <class F>
HRESULT RaisedHresult(F&& f) {
    try {
        f();
    } catch (const win32_hresult_error& e) {
        return e.hresult();
    }
    return S_OK;
}

TEST(SafeArrayOps, OneDimensionalByteArray) {
    SAFEARRAYBOUND bound{4, 0};
    qf::unique_safearray a = arrayCreate(VT_UI1, 1, &bound);
    ASSERT_TRUE(a);
    EXPECT_EQ(arrayDimensions(a.get()), 1u);
    EXPECT_EQ(arrayLowerBound(a.get(), 1), 0);
    EXPECT_EQ(arrayUpperBound(a.get(), 1), 3);
    {
        ArrayDataAccess data(a.get());
        static_cast<BYTE*>(data.get())[3] = 7;
    }
    EXPECT_EQ(RaisedHresult([&] { arrayLowerBound(a.get(), 2); }), DISP_E_BADINDEX);
}

TEST(SafeArrayOps, RefusalsAreBadArrayArguments) {
    SAFEARRAY noDimensions{};
    try {
        arrayDimensions(&noDimensions);
        FAIL() << "no failure";
    } catch (const win32_hresult_error& e) {
        EXPECT_EQ(e.hresult(), E_INVALIDARG);
        EXPECT_STREQ(e.what(), "Bad Array Argument");
    }
    EXPECT_EQ(RaisedHresult([] { arrayUpperBound(nullptr, 1); }), E_INVALIDARG);
    EXPECT_EQ(RaisedHresult([] { arrayAccessData(nullptr); }), E_INVALIDARG);
}

TEST(SafeArrayOps, ElementCountsAreTheDimensionsOwnWhereverTheBoundsLie) {
    struct Case {
        LONG lower;
        ULONG elements;
    };
    // The last two wrap their upper bound in 32 bits.
    for (const Case c :
         {Case{0, 3}, Case{-5, 2}, Case{INT_MAX, 1}, Case{INT_MAX - 1, 3}, Case{INT_MIN, 0}}) {
        SCOPED_TRACE(c.lower);
        qf::unique_safearray a(SafeArrayCreateVector(VT_UI1, c.lower, c.elements));
        ASSERT_TRUE(a);
        EXPECT_EQ(arrayElementCount(a.get(), 1), c.elements);
    }
    SAFEARRAYBOUND bounds[2] = {{4, INT_MIN}, {0, 7}};
    qf::unique_safearray twoDimensions(SafeArrayCreate(VT_I2, 2, bounds));
    ASSERT_TRUE(twoDimensions);
    EXPECT_EQ(arrayElementCount(twoDimensions.get(), 1), 4u);
    EXPECT_EQ(arrayElementCount(twoDimensions.get(), 2), 0u);
    EXPECT_EQ(RaisedHresult([&] { arrayElementCount(twoDimensions.get(), 3); }), DISP_E_BADINDEX);
}

TEST(SafeArrayOps, ElementAccessStaysInsideTheData) {
    qf::unique_safearray shorts(SafeArrayCreateVector(VT_I2, 0, 3));
    ASSERT_TRUE(shorts);
    {
        const ArrayElementsAccess data(shorts.get(), 3, sizeof(SHORT));
        EXPECT_EQ(data.get(), shorts.get()->pvData);
        EXPECT_EQ(shorts.get()->cLocks, 1u);
    }
    EXPECT_EQ(shorts.get()->cLocks, 0u);
    // Another element size, more elements than the data holds, no data at all.
    EXPECT_EQ(RaisedHresult([&] { ArrayElementsAccess(shorts.get(), 3, 1); }), E_INVALIDARG);
    EXPECT_EQ(RaisedHresult([&] { ArrayElementsAccess(shorts.get(), 4, 2); }), E_INVALIDARG);
    SAFEARRAYBOUND bounds[2] = {{0, 0}, {3, 0}};
    qf::unique_safearray empty(SafeArrayCreate(VT_I2, 2, bounds));
    ASSERT_TRUE(empty);
    EXPECT_EQ(RaisedHresult([&] { ArrayElementsAccess(empty.get(), 3, 2); }), E_INVALIDARG);
    SAFEARRAY* bare = nullptr;
    ASSERT_EQ(SafeArrayAllocDescriptorEx(VT_I2, 1, &bare), S_OK);
    bare->rgsabound[0].cElements = 2;
    EXPECT_EQ(RaisedHresult([&] { ArrayElementsAccess(bare, 2, 2); }), E_INVALIDARG);
    EXPECT_EQ(bare->cLocks, 0u);
    // Nothing is read for no elements: nothing is checked either.
    EXPECT_EQ(ArrayElementsAccess(bare, 0, 8).get(), nullptr);
    EXPECT_EQ(SafeArrayDestroyDescriptor(bare), S_OK);
}

}  // namespace
}  // namespace qf::test

// The data layouts are the contract with clients: check them against the
// platform's documented x64 offsets.
#include <gtest/gtest.h>

#include <cstddef>

#include "quillform/oaidl.h"

// decVal starts at 0, so a DECIMAL shares its first two bytes with vt. Its scale begins at 2, and
// writing a whole DECIMAL therefore overwrites the type tag.
TEST(Layout, VariantOverlaysDecimal) {
    EXPECT_EQ(sizeof(VARIANT), 24u);
    EXPECT_EQ(offsetof(VARIANT, vt), 0u);
    EXPECT_EQ(offsetof(VARIANT, dblVal), 8u);
    EXPECT_EQ(offsetof(VARIANT, pRecInfo), 16u);
    EXPECT_EQ(offsetof(VARIANT, decVal), 0u);
    EXPECT_EQ(offsetof(DECIMAL, scale), 2u);
    EXPECT_EQ(offsetof(DECIMAL, sign), 3u);
    EXPECT_EQ(offsetof(DECIMAL, Hi32), 4u);
    EXPECT_EQ(offsetof(DECIMAL, Lo64), 8u);
}

// cLocks ends at byte 12, and the eight-byte alignment of pvData leaves four bytes of padding
// before 16.
TEST(Layout, SafeArrayDescriptor) {
    EXPECT_EQ(offsetof(SAFEARRAY, cDims), 0u);
    EXPECT_EQ(offsetof(SAFEARRAY, fFeatures), 2u);
    EXPECT_EQ(offsetof(SAFEARRAY, cbElements), 4u);
    EXPECT_EQ(offsetof(SAFEARRAY, cLocks), 8u);
    EXPECT_EQ(offsetof(SAFEARRAY, pvData), 16u);
    EXPECT_EQ(offsetof(SAFEARRAY, rgsabound), 24u);
    EXPECT_EQ(sizeof(SAFEARRAYBOUND), 8u);
}

// LONG must stay at four bytes even where the compiler's long has eight, and OLECHAR at two even
// where wchar_t has four.
TEST(Layout, FixedWidthTypes) {
    EXPECT_EQ(sizeof(LONG), 4u);
    EXPECT_EQ(sizeof(ULONG), 4u);
    EXPECT_EQ(sizeof(HRESULT), 4u);
    EXPECT_EQ(sizeof(VARIANT_BOOL), 2u);
    EXPECT_EQ(sizeof(OLECHAR), 2u);
    EXPECT_EQ(sizeof(GUID), 16u);
    EXPECT_EQ(offsetof(GUID, Data4), 8u);
}

TEST(Layout, StandardIids) {
    EXPECT_TRUE(IsEqualGUID(IID_IUnknown, IID{0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}));
    // Guards against a comparison that calls any two identifiers equal.
    EXPECT_FALSE(IsEqualGUID(IID_IUnknown, IID_IDispatch));
}

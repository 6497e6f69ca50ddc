// The NumberType table: the seven values, their conversion targets, precisions and
// block element sizes, and the values it refuses.
#include <gtest/gtest.h>

#include "output/number_type.h"

namespace qf {
namespace {

// Pins the lookup of a traits row by number type and the separate lookup of an element size by
// VARTYPE. The seven accepted values must each give a row and sampled others a null pointer, and
// isNumberType must agree with findNumberType on both sides.
TEST(NumberType, SevenValuesWithTheirTraits) {
    struct Case {
        INT value;
        VARTYPE vt;
        int precision;
        std::size_t blockElementSize;
    };
    const Case cases[] = {
        {2, VT_I2, 5, 2},   {3, VT_I4, 10, 4},      {4, VT_R4, 7, 4},   {5, VT_R8, 15, 8},
        {8, VT_BSTR, 0, 0}, {12, VT_VARIANT, 0, 0}, {17, VT_UI1, 3, 1},
    };
    // Comparing the sizes catches a table row that has no case here, which the loop below would
    // not visit.
    EXPECT_EQ(std::size(numberTypes), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const NumberTypeTraits* row = findNumberType(c.value);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->type, c.value);
        EXPECT_EQ(row->vt, c.vt);
        EXPECT_EQ(row->precision, c.precision);
        EXPECT_EQ(row->blockElementSize, c.blockElementSize);
        EXPECT_TRUE(isNumberType(c.value));
    }
}

TEST(NumberType, RefusesEveryOtherValue) {
    // Narrowed to 16 bits, 0x10005 would become the accepted 5; so would 0x2005 and 0x4005 if
    // their high bits were masked off.
    for (INT value :
         {0, 1, 6, 7, 9, 10, 11, 13, 14, 16, 18, 20, -1, -5, 0x2005, 0x4005, 0x10005, 0x7fffffff}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(findNumberType(value), nullptr);
        EXPECT_FALSE(isNumberType(value));
    }
}

TEST(NumberType, BlockElementSizeByElementVartype) {
    EXPECT_EQ(blockElementSize(VT_I2), 2u);
    EXPECT_EQ(blockElementSize(VT_I4), 4u);
    EXPECT_EQ(blockElementSize(VT_R4), 4u);
    EXPECT_EQ(blockElementSize(VT_R8), 8u);
    EXPECT_EQ(blockElementSize(VT_UI1), 1u);
    // VT_ARRAY | VT_I2 must not be taken for its element type.
    const VARTYPE refused[] = {VT_EMPTY, VT_BSTR, VT_VARIANT, VT_BOOL,
                               VT_UI2,   VT_UI4,  VT_I1,      VT_I8,
                               VT_CY,    VT_DATE, VT_DECIMAL, VT_ARRAY | VT_I2};
    for (VARTYPE vt : refused) {
        SCOPED_TRACE(vt);
        EXPECT_EQ(blockElementSize(vt), 0u);
    }
}

}  // namespace
}  // namespace qf

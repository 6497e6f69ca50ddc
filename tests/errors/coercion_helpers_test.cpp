// The VARIANT helpers over the platform's coercion: which kind each raises.
#include <gtest/gtest.h>

#include "errors/variant_ops.h"
#include "errors/win32_error.h"
#include "quillform/comdef.h"
#include "tests/support/com_client.h"

namespace qf::test {
namespace {

TEST(CoerceVariant, TextThatIsNoNumberIsMessage2008WithThePlatformsHresult) {
    qf::unique_variant text;
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(u"abc");
    qf::unique_variant number;
    try {
        coerceVariant(&number, &text, VT_R8);
        FAIL() << "no failure";
    } catch (const win32_hresult_error& e) {
        EXPECT_EQ(e.hresult(), DISP_E_TYPEMISMATCH);
        EXPECT_STREQ(e.what(), "The variant argument could not be coerced to the desired type.");
    }
}

TEST(CoerceVariant, UsesUsEnglishAndConvertsInPlace) {
    qf::unique_variant v;
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(u"1,234.5");
    coerceVariant(&v, &v, VT_R8);
    EXPECT_EQ(v.vt, VT_R8);
    EXPECT_EQ(v.dblVal, 1234.5);
}

TEST(ValueAs, TakesTheValueDirectlyOrThroughAChangeOfType) {
    VARIANT i4;
    i4.vt = VT_I4;
    i4.lVal = 300;
    EXPECT_EQ(valueAsI4(i4), 300);
    EXPECT_EQ(valueAsR8(i4), 300.0);
    EXPECT_EQ(valueAsI2(i4), 300);
    EXPECT_EQ(valueAsR4(i4), 300.0f);
    EXPECT_THROW(valueAsUI1(i4), _com_error);  // overflow
    EXPECT_EQ(i4.vt, VT_I4);
}

TEST(VariantOps, CopyAndChangeTypeRaiseTheComSupportError) {
    VARIANT bad;
    bad.vt = 0x7FFF;
    qf::unique_variant copy;
    EXPECT_THROW(variantCopyNew(&copy, &bad), _com_error);
    VARIANT i2;
    i2.vt = VT_I2;
    i2.iVal = 5;
    changeType(&i2, VT_I2);  // nothing to do
    changeType(&i2, VT_R8);
    EXPECT_EQ(i2.vt, VT_R8);
    EXPECT_EQ(i2.dblVal, 5.0);
}

}  // namespace
}  // namespace qf::test

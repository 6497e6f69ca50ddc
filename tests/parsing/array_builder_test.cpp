// The list readers' typed result: numbers go into the array converted to its
// element type exactly as the coercion converts a VT_I4 or VT_R8 VARIANT,
// with the same rounding, the same overflow and the same failure.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "errors/variant_ops.h"
#include "errors/win32_error.h"
#include "parsing/array_builder.h"

namespace qf::test {
namespace {

// The element's bytes, or the HRESULT of the failure.
struct Outcome {
    std::vector<unsigned char> bytes;
    HRESULT hr = S_OK;
    bool operator==(const Outcome&) const = default;
};

std::size_t elementBytes(VARTYPE vt) {
    switch (vt) {
        case VT_UI1:
            return 1;
        case VT_I2:
            return 2;
        case VT_I4:
        case VT_R4:
            return 4;
        default:
            return 8;
    }
}

// Through the array builder's own conversion.
Outcome direct(VARTYPE vt, const VARIANT& number) {
    ArrayBuilder items(vt);
    try {
        if (number.vt == VT_I4)
            items.addInteger(number.lVal);
        else
            items.addReal(number.dblVal);
    } catch (const win32_hresult_error& e) {
        return {{}, e.hresult()};
    }
    unique_variant result;
    items.toArray(result.get());
    const auto* data = static_cast<const unsigned char*>(result.get()->parray->pvData);
    return {{data, data + elementBytes(vt)}, S_OK};
}

// Through the coercion of a VARIANT, as every NumberType request converts.
Outcome coerced(VARTYPE vt, const VARIANT& number) {
    unique_variant v;
    std::memcpy(v.get(), &number, sizeof number);
    try {
        coerceVariant(v.get(), v.get(), vt);
    } catch (const win32_hresult_error& e) {
        return {{}, e.hresult()};
    }
    const auto* data = reinterpret_cast<const unsigned char*>(&v.get()->llVal);
    return {{data, data + elementBytes(vt)}, S_OK};
}

VARIANT integer(LONG i) {
    VARIANT v{};
    v.vt = VT_I4;
    v.lVal = i;
    return v;
}

VARIANT real(double d) {
    VARIANT v{};
    v.vt = VT_R8;
    v.dblVal = d;
    return v;
}

TEST(ArrayBuilder, NumbersConvertAsTheCoercionConvertsThem) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<VARIANT> numbers = {
        integer(0), integer(1), integer(-1), integer(255), integer(256), integer(32767),
        integer(32768), integer(-32768), integer(-32769), integer(INT_MAX), integer(INT_MIN),
        integer(16777217), real(0.0), real(-0.0), real(0.5), real(1.5), real(2.5), real(-0.5),
        real(-1.5), real(254.5), real(255.5), real(255.49999999999997), real(-0.49), real(-0.51),
        real(32767.5), real(32766.5), real(-32768.5), real(-32767.5), real(2147483646.5),
        real(2147483647.5), real(-2147483648.5), real(-2147483647.5), real(1e10), real(-1e10),
        real(3.4028234663852886e38), real(3.4028235677973362e38), real(3.4028235677973366e38),
        real(3.402823567797337e38), real(1e39), real(-1e39), real(1.4e-45), real(7e-46),
        real(1e-300), real(1e308), real(inf), real(-inf), real(0.1), real(16777217.0)};
    for (VARTYPE vt : {VT_UI1, VT_I2, VT_I4, VT_R4, VT_R8})
        for (const VARIANT& n : numbers)
            EXPECT_EQ(direct(vt, n), coerced(vt, n))
                << "vt " << vt << " from " << (n.vt == VT_I4 ? n.lVal : n.dblVal);
}

// A VT_VARIANT list keeps the numbers as the scanner read them.
TEST(ArrayBuilder, VariantElementsKeepTheNumbersTypes) {
    ArrayBuilder items(VT_VARIANT);
    items.addInteger(-7);
    items.addReal(2.5);
    unique_variant result;
    items.toArray(result.get());
    const auto* elements = static_cast<const VARIANT*>(result.get()->parray->pvData);
    EXPECT_EQ(elements[0].vt, VT_I4);
    EXPECT_EQ(elements[0].lVal, -7);
    EXPECT_EQ(elements[1].vt, VT_R8);
    EXPECT_EQ(elements[1].dblVal, 2.5);
}

}  // namespace
}  // namespace qf::test

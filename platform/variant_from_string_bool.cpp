// VarBoolFromStr: "True" and "False" in any letter case, the literal forms
// "#TRUE#" and "#FALSE#" exactly, and otherwise a number (as VarR8FromStr reads
// it), which is VARIANT_TRUE unless it is zero. Nothing around the words is
// allowed, not even white space. The names are the US English ones for every
// LCID and flag: VARIANT_LOCALBOOL finds the same names (see
// variant_from_string_internal.h).
#include <string_view>

#include "variant_from_string_internal.h"

namespace {

using namespace qf::platform::text;

struct BoolName {
    std::u16string_view text;
    bool caseSensitive;
    VARIANT_BOOL value;
};
constexpr BoolName kBoolNames[] = {
    {u"True", false, VARIANT_TRUE},
    {u"False", false, VARIANT_FALSE},
    {u"#TRUE#", true, VARIANT_TRUE},
    {u"#FALSE#", true, VARIANT_FALSE},
};

bool matches(const OLECHAR* s, const BoolName& name) {
    for (char16_t c : name.text) {
        const char16_t t = *s++;
        if (name.caseSensitive ? t != c : asciiLower(t) != asciiLower(c)) return false;
    }
    return *s == 0;
}

}  // namespace

extern "C" HRESULT VarBoolFromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags,
                                  VARIANT_BOOL* pboolOut) {
    if (!pboolOut) return E_INVALIDARG;
    if (strIn) {
        for (const BoolName& name : kBoolNames) {
            if (matches(strIn, name)) {
                *pboolOut = name.value;
                return S_OK;
            }
        }
    }
    DOUBLE value = 0;
    const HRESULT hr = VarR8FromStr(strIn, lcid, dwFlags, &value);
    if (SUCCEEDED(hr)) *pboolOut = value != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return hr;
}

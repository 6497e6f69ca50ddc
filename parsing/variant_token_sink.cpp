#include "parsing/variant_token_sink.h"

#include <string>

#include "errors/text_conversions.h"
#include "errors/variant_ops.h"

namespace qf {

namespace {

// Whether clearing v would free anything: numbers, the most common values by
// far, replace each other without a call.
bool ownsNothing(const VARIANT& v) {
    return v.vt == VT_EMPTY || v.vt == VT_I4 || v.vt == VT_R8;
}

}  // namespace

void VariantTokenSink::integer(std::int32_t value) {
    if (!ownsNothing(value_)) variantClearChecked(&value_);
    value_.vt = VT_I4;
    value_.lVal = value;
}

void VariantTokenSink::real(double value) {
    if (!ownsNothing(value_)) variantClearChecked(&value_);
    value_.vt = VT_R8;
    value_.dblVal = value;
}

// The narrow-to-wide conversion of NUL-terminated text: the text ends at its
// first NUL byte.
void VariantTokenSink::text(std::string_view value) {
    unique_bstr bstr = toWide(std::string(value).c_str());
    variantClearChecked(&value_);
    value_.vt = VT_BSTR;
    value_.bstrVal = bstr.release();
}

}  // namespace qf

#include "parsing/variant_token_sink.h"

#include <string>

#include "errors/text_conversions.h"
#include "errors/variant_ops.h"

namespace qf {

void VariantTokenSink::integer(std::int32_t value) {
    VariantClearChecked(&value_);
    value_.vt = VT_I4;
    value_.lVal = value;
}

void VariantTokenSink::real(double value) {
    VariantClearChecked(&value_);
    value_.vt = VT_R8;
    value_.dblVal = value;
}

// The narrow-to-wide conversion of NUL-terminated text: the text ends at its
// first NUL byte.
void VariantTokenSink::text(std::string_view value) {
    unique_bstr bstr = ToWide(std::string(value).c_str());
    VariantClearChecked(&value_);
    value_.vt = VT_BSTR;
    value_.bstrVal = bstr.release();
}

}  // namespace qf

#include "parsing/variant_token_sink.h"

#include <memory>
#include <string>

#include "quillform/comdef.h"
#include "quillform/holders.h"
#include "quillform/win32.h"

namespace qf {

namespace {

// The narrow text up to its first NUL as a BSTR: MultiByteToWideChar with the
// ANSI code page over the text and its NUL, then SysAllocString.
BSTR narrowToBstr(std::string_view value) {
    const std::string text(value.substr(0, value.find('\0')));
    const int size = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (size <= 0) {
        const DWORD error = GetLastError();
        _com_issue_error(static_cast<HRESULT>(error) <= 0 ? static_cast<HRESULT>(error)
                                                          : HRESULT_FROM_WIN32(error));
    }
    OLECHAR onStack[256];
    std::unique_ptr<OLECHAR[]> onHeap;
    OLECHAR* wide = onStack;
    if (size > static_cast<int>(std::size(onStack))) {
        onHeap.reset(new (std::nothrow) OLECHAR[static_cast<std::size_t>(size)]);
        if (!onHeap) _com_issue_error(E_OUTOFMEMORY);
        wide = onHeap.get();
    }
    if (MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide, size) <= 0)
        _com_issue_error(HRESULT_FROM_WIN32(GetLastError()));
    BSTR result = SysAllocString(wide);
    if (!result) _com_issue_error(E_OUTOFMEMORY);
    return result;
}

void clear(VARIANT& v) {
    if (HRESULT hr = VariantClear(&v); FAILED(hr)) _com_issue_error(hr);
}

}  // namespace

void VariantTokenSink::integer(std::int32_t value) {
    clear(value_);
    value_.vt = VT_I4;
    value_.lVal = value;
}

void VariantTokenSink::real(double value) {
    clear(value_);
    value_.vt = VT_R8;
    value_.dblVal = value;
}

void VariantTokenSink::text(std::string_view value) {
    unique_bstr bstr(narrowToBstr(value));
    clear(value_);
    value_.vt = VT_BSTR;
    value_.bstrVal = bstr.release();
}

}  // namespace qf

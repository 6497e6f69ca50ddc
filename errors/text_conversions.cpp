#include "errors/text_conversions.h"

#include <climits>
#include <memory>
#include <new>

#include "quillform/comdef.h"
#include "quillform/win32.h"

namespace qf {

namespace {

[[noreturn]] void RaiseLastError() {
    _com_issue_error(HRESULT_FROM_WIN32(GetLastError()));
}

// Temporaries below this many characters live on the stack.
constexpr int stackCharacters = 4096;

}  // namespace

unique_bstr bstrCopy(const OLECHAR* s) {
    if (!s) return {};
    unique_bstr copy(SysAllocString(s));
    if (!copy) _com_issue_error(E_OUTOFMEMORY);
    return copy;
}

std::optional<std::string> toNarrow(const OLECHAR* s) {
    if (!s) return std::nullopt;
    int size = WideCharToMultiByte(CP_ACP, 0, s, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) RaiseLastError();
    std::string narrow;
    try {
        narrow.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        _com_issue_error(E_OUTOFMEMORY);
    }
    if (WideCharToMultiByte(CP_ACP, 0, s, -1, narrow.data(), size, nullptr, nullptr) <= 0)
        RaiseLastError();
    narrow.resize(narrow.find('\0') == std::string::npos ? narrow.size() : narrow.find('\0'));
    return narrow;
}

unique_bstr toWide(const char* narrow) {
    if (!narrow) return {};
    int size = MultiByteToWideChar(CP_ACP, 0, narrow, -1, nullptr, 0);
    if (size <= 0) RaiseLastError();
    OLECHAR stackBuffer[stackCharacters];
    std::unique_ptr<OLECHAR[]> heapBuffer;
    OLECHAR* buffer = stackBuffer;
    if (size >= stackCharacters) {
        heapBuffer.reset(new (std::nothrow) OLECHAR[static_cast<std::size_t>(size)]);
        if (!heapBuffer) _com_issue_error(E_OUTOFMEMORY);
        buffer = heapBuffer.get();
    }
    if (MultiByteToWideChar(CP_ACP, 0, narrow, -1, buffer, size) <= 0) RaiseLastError();
    buffer[size - 1] = u'\0';
    return bstrCopy(buffer);
}

unique_bstr toWide(const char* bytes, std::size_t count) {
    if (count > static_cast<std::size_t>(INT_MAX)) _com_issue_error(E_OUTOFMEMORY);
    const int n = static_cast<int>(count);
    int size = n == 0 ? 0 : MultiByteToWideChar(CP_ACP, 0, bytes, n, nullptr, 0);
    if (size < 0) size = 0;
    unique_bstr wide(SysAllocStringLen(nullptr, static_cast<UINT>(size)));
    if (!wide) _com_issue_error(E_OUTOFMEMORY);
    if (size > 0 && MultiByteToWideChar(CP_ACP, 0, bytes, n, wide.get(), size) != size)
        wide.reset(SysAllocStringLen(nullptr, 0));  // bytes that cannot be converted: empty
    if (!wide) _com_issue_error(E_OUTOFMEMORY);
    return wide;
}

}  // namespace qf

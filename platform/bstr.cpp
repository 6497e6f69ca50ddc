// BSTR allocation. A BSTR points at the text; the 32-bit byte count sits in the
// four bytes before it and a NUL OLECHAR (two zero bytes) follows the counted
// bytes, also when the count is odd. All BSTRs come from this one allocator,
// which lives in the shared platform library, so a string allocated by a
// client may be freed by the component and the other way round.
#include <cstdlib>
#include <cstring>

#include "quillform/oleauto.h"

namespace {

constexpr std::size_t kPrefix = sizeof(DWORD);
constexpr std::size_t kTerminator = sizeof(OLECHAR);
// The whole block stays below 2 GiB, so the byte count also reads correctly as
// a signed INT, as callers of SysStringByteLen commonly store it.
constexpr std::size_t kMaxBytes = 0x7FFFFFFFu - kPrefix - kTerminator;

DWORD* header(BSTR s) {
    return reinterpret_cast<DWORD*>(reinterpret_cast<char*>(s) - kPrefix);
}

// A block for `bytes` bytes of text with its prefix set and its terminator
// written; the text itself is left as it is. Null when it cannot be had.
BSTR allocate(std::size_t bytes) {
    if (bytes > kMaxBytes) return nullptr;
    auto* block = static_cast<char*>(std::malloc(kPrefix + bytes + kTerminator));
    if (!block) return nullptr;
    const auto count = static_cast<DWORD>(bytes);
    std::memcpy(block, &count, sizeof count);
    std::memset(block + kPrefix + bytes, 0, kTerminator);
    return reinterpret_cast<BSTR>(block + kPrefix);
}

BSTR fromBytes(const void* src, std::size_t bytes) {
    BSTR s = allocate(bytes);
    if (s && src && bytes) std::memcpy(s, src, bytes);
    return s;
}

std::size_t length(const OLECHAR* psz) {
    std::size_t n = 0;
    while (psz[n]) ++n;
    return n;
}

// Replaces *pbstr by a new string of `chars` characters copied from `src`,
// which may lie inside the old string; without `src` the old text is kept.
INT reallocate(BSTR* pbstr, const OLECHAR* src, std::size_t chars) {
    if (!pbstr || chars > kMaxBytes / sizeof(OLECHAR)) return FALSE;
    BSTR fresh = allocate(chars * sizeof(OLECHAR));
    if (!fresh) return FALSE;
    if (src) {
        std::memcpy(fresh, src, chars * sizeof(OLECHAR));
    } else if (*pbstr) {
        const std::size_t old = SysStringLen(*pbstr);
        std::memcpy(fresh, *pbstr, (old < chars ? old : chars) * sizeof(OLECHAR));
    }
    SysFreeString(*pbstr);
    *pbstr = fresh;
    return TRUE;
}

}  // namespace

extern "C" {

BSTR SysAllocString(const OLECHAR* psz) {
    if (!psz) return nullptr;
    return fromBytes(psz, length(psz) * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
    if (ui > kMaxBytes / sizeof(OLECHAR)) return nullptr;
    return fromBytes(strIn, std::size_t{ui} * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(LPCSTR psz, UINT len) {
    return fromBytes(psz, len);
}

INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
    if (!pbstr) return FALSE;
    if (!psz) {
        // The platform frees the old string and leaves a null one.
        SysFreeString(*pbstr);
        *pbstr = nullptr;
        return TRUE;
    }
    return reallocate(pbstr, psz, length(psz));
}

INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) {
    return reallocate(pbstr, psz, len);
}

void SysFreeString(BSTR bstrString) {
    if (bstrString) std::free(header(bstrString));
}

UINT SysStringLen(BSTR pbstr) {
    return pbstr ? *header(pbstr) / sizeof(OLECHAR) : 0;
}

UINT SysStringByteLen(BSTR bstr) {
    return bstr ? *header(bstr) : 0;
}

}  // extern "C"

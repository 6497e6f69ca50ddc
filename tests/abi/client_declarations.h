// The ABI clients' own declarations of the platform's base types and of
// calling through an interface's table, written from the documented layouts
// (x64, and the 32-bit DLL's with 4-byte pointers and stdcall); none of the
// project's headers are used.
#pragma once

#include <cstdint>
#include <cstring>

// Interface members and the platform's functions are stdcall on 32-bit
// Windows; other targets have one calling convention for everything.
#if defined(_WIN32) && !defined(_WIN64)
#define ABI_STDCALL __attribute__((stdcall))
#else
#define ABI_STDCALL
#endif

namespace abi_client {

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using DWORD = std::uint32_t;
using VARIANT_BOOL = std::int16_t;
using BSTR = char16_t*;

struct GUID {
    std::uint32_t d1;
    std::uint16_t d2, d3;
    std::uint8_t d4[8];
};
inline bool operator==(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The component's identities.
inline const GUID CLSID_FmtdIOCls = {
    0xDB8CBF1D, 0xD6D3, 0x11D4, {0xAA, 0x51, 0x00, 0xA0, 0x24, 0xEE, 0x30, 0xBD}};
inline const GUID IID_FormattedIO = {
    0xDB8CBF1A, 0xD6D3, 0x11D4, {0xAA, 0x51, 0x00, 0xA0, 0x24, 0xEE, 0x30, 0xBD}};
inline const GUID IID_MessageResource = {
    0xDB8CBF05, 0xD6D3, 0x11D4, {0xAA, 0x51, 0x00, 0xA0, 0x24, 0xEE, 0x30, 0xBD}};

// An interface pointer: the address of a pointer to its table.
struct Com {
    void* const* table;
};
template <class F>
F Slot(void* object, int slot) {
    return reinterpret_cast<F>(static_cast<Com*>(object)->table[slot]);
}

using QueryFn = HRESULT(ABI_STDCALL*)(void*, const GUID*, void**);
using CountFn = ULONG(ABI_STDCALL*)(void*);
inline HRESULT QueryInterface(void* o, const GUID& iid, void** out) {
    return Slot<QueryFn>(o, 0)(o, &iid, out);
}
inline ULONG AddRef(void* o) {
    return Slot<CountFn>(o, 1)(o);
}
inline ULONG Release(void* o) {
    return Slot<CountFn>(o, 2)(o);
}

}  // namespace abi_client

// Apartments: each thread counts its CoInitializeEx calls and remembers the
// threading model of the first. There is no marshalling here, so the model
// only decides which later calls are refused with RPC_E_CHANGED_MODE.
#include "apartment.h"

#include "quillform/objbase.h"

namespace {

struct Apartment {
    unsigned entries = 0;
    bool singleThreaded = false;
};

thread_local Apartment tApartment;

}  // namespace

bool qf::platform::apartmentEntered() noexcept {
    return tApartment.entries != 0;
}

HRESULT CoInitializeEx(LPVOID, DWORD dwCoInit) {
    // The reserved pointer and unknown flag bits are ignored, as recorded.
    const bool singleThreaded = (dwCoInit & COINIT_APARTMENTTHREADED) != 0;
    Apartment& a = tApartment;
    if (a.entries == 0) {
        a.singleThreaded = singleThreaded;
        a.entries = 1;
        return S_OK;
    }
    if (a.singleThreaded != singleThreaded) return RPC_E_CHANGED_MODE;
    ++a.entries;
    return S_FALSE;
}

HRESULT CoInitialize(LPVOID pvReserved) {
    return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize() {
    // An unbalanced call is ignored.
    if (tApartment.entries) --tApartment.entries;
}

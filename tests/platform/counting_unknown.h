// A fake COM object that counts the AddRef and Release calls made on it.
#pragma once

#include "quillform/unknwn.h"

namespace qf::test {

struct CountingUnknown : IUnknown {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
        *ppv = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++addRefs, ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return ++releases, --refs; }

    ULONG refs = 1;
    int addRefs = 0;
    int releases = 0;
};

}  // namespace qf::test

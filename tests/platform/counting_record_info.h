// A fake record description for 8-byte records that counts what is asked of
// it. Records it creates are heap blocks it frees again in RecordDestroy.
#pragma once

#include <cstdlib>
#include <cstring>

#include "quillform/oaidl.h"

namespace qf::test {

// The object never deletes itself: Release only lowers refs, so whoever declares it keeps it alive
// while it is in use and can read the counters afterwards. Methods without a use here return
// E_NOTIMPL.
struct CountingRecordInfo : IRecordInfo {
    static constexpr ULONG kSize = 8;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE RecordInit(PVOID p) override {
        std::memset(p, 0, kSize);
        return S_OK;
    }
    // Zeroes the record but does not free its memory; that is left to RecordDestroy.
    HRESULT STDMETHODCALLTYPE RecordClear(PVOID p) override {
        ++clears;
        std::memset(p, 0, kSize);
        return S_OK;
    }
    // Overwrites the target without clearing it first, so clears stays unchanged. The two records
    // must not overlap, because memcpy does not allow it.
    HRESULT STDMETHODCALLTYPE RecordCopy(PVOID from, PVOID to) override {
        ++copies;
        std::memcpy(to, from, kSize);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetGuid(GUID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetName(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSize(ULONG* size) override {
        *size = kSize;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetField(PVOID, LPCOLESTR, VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFieldNoCopy(PVOID, LPCOLESTR, VARIANT*, PVOID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE PutField(ULONG, PVOID, LPCOLESTR, VARIANT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE PutFieldNoCopy(ULONG, PVOID, LPCOLESTR, VARIANT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetFieldNames(ULONG*, BSTR*) override { return E_NOTIMPL; }
    // Matches by identity: a second CountingRecordInfo counts as a different record type, even
    // with the same size.
    BOOL STDMETHODCALLTYPE IsMatchingType(IRecordInfo* other) override { return other == this; }
    PVOID STDMETHODCALLTYPE RecordCreate() override {
        ++creates;
        // The block comes zeroed, so it needs no RecordInit. The call is counted even when the
        // allocation returns null.
        return std::calloc(1, kSize);
    }
    HRESULT STDMETHODCALLTYPE RecordCreateCopy(PVOID from, PVOID* to) override {
        *to = RecordCreate();
        if (!*to) return E_OUTOFMEMORY;
        // A successful copy raises both creates and copies by one; when the allocation fails, only
        // creates goes up and the caller's pointer is null.
        return RecordCopy(from, *to);
    }
    // Frees the block without calling RecordClear, so destroys goes up and clears does not. The
    // pointer must come from RecordCreate or RecordCreateCopy.
    HRESULT STDMETHODCALLTYPE RecordDestroy(PVOID p) override {
        ++destroys;
        std::free(p);
        return S_OK;
    }

    // Starts at 1 for the creator's own reference, so balanced AddRef and Release calls bring it
    // back to 1.
    ULONG refs = 1;
    int clears = 0, copies = 0, creates = 0, destroys = 0;
};

}  // namespace qf::test

// A message resource that takes every write and drops it, so that a benchmark of a
// write member measures the component and nothing behind it. Reads find nothing.
#pragma once

#include "quillform/formattedio.h"
#include "quillform/oleauto.h"

namespace qf::bench {

class DroppingResource final : public MessageResource {
  public:
    // Bytes handed to Write so far, and the number of calls.
    unsigned long long bytesDropped = 0;
    unsigned long long writes = 0;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (!IsEqualGUID(riid, IID_IUnknown) && !IsEqualGUID(riid, IID_MessageResource))
            return E_NOINTERFACE;
        *ppv = this;
        AddRef();
        return S_OK;
    }
    // Lives on the benchmark's stack, longer than any object it is attached to.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE Placeholder3() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Placeholder4() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Placeholder5() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Placeholder6() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Placeholder7() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Placeholder8() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Placeholder9() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Placeholder10() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Placeholder11() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Placeholder12() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Placeholder13() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Placeholder14() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Placeholder15() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Placeholder16() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_LastStatus(LONG* pStatus) override {
        *pStatus = QF_STATUS_END;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Placeholder18() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Placeholder19() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Placeholder20() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Placeholder21() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Placeholder22() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Placeholder23() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Placeholder24() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Placeholder25() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_SendEndEnabled(VARIANT_BOOL* pVal) override {
        *pVal = sendEnd;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_SendEndEnabled(VARIANT_BOOL newVal) override {
        sendEnd = newVal;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Placeholder28() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Placeholder29() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Placeholder30() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Placeholder31() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Placeholder32() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Placeholder33() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Placeholder34() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Read(LONG, SAFEARRAY** pBuffer) override {
        *pBuffer = SafeArrayCreateVector(VT_UI1, 0, 0);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReadAsString(LONG, BSTR* pBuffer) override {
        *pBuffer = SysAllocStringLen(nullptr, 0);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(SAFEARRAY**, LONG count, LONG* pRetCount) override {
        bytesDropped += static_cast<unsigned long long>(count);
        ++writes;
        *pRetCount = count;
        return S_OK;
    }

  private:
    VARIANT_BOOL sendEnd = VARIANT_TRUE;
};

}  // namespace qf::bench

// A message resource that takes every write and drops it, so that a benchmark of a
// write member measures the component and nothing behind it. Reads find nothing.
#pragma once

#include "quillform/holders.h"
#include "quillform/message_resource_base.h"
#include "quillform/oleauto.h"

namespace qf::bench {

class DroppingResource final : public MessageResourceBase {
  public:
    static com_ptr<DroppingResource> Create() {
        return com_ptr<DroppingResource>::attach(new DroppingResource);
    }

    // Bytes handed to Write so far, and the number of calls.
    unsigned long long bytesDropped = 0;
    unsigned long long writes = 0;

    HRESULT STDMETHODCALLTYPE get_LastStatus(LONG* pStatus) override {
        *pStatus = QF_STATUS_END;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_SendEndEnabled(VARIANT_BOOL* pVal) override {
        *pVal = sendEnd;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_SendEndEnabled(VARIANT_BOOL newVal) override {
        sendEnd = newVal;
        return S_OK;
    }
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

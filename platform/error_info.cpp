// Error objects: CreateErrorInfo, and the per-thread slot of SetErrorInfo and
// GetErrorInfo.
#include <atomic>
#include <mutex>
#include <new>

#include "quillform/holders.h"
#include "quillform/oaidl.h"

namespace {

// One object behind IErrorInfo (its identity), ICreateErrorInfo and
// ISupportErrorInfo, as the platform's error object. The fields may be set and
// read from several threads, so they sit behind the object's own mutex.
class ErrorObject final : public IErrorInfo, public ICreateErrorInfo, public ISupportErrorInfo {
  public:
    // IUnknown, for all three interfaces.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IErrorInfo)
            *ppv = static_cast<IErrorInfo*>(this);
        else if (riid == IID_ICreateErrorInfo)
            *ppv = static_cast<ICreateErrorInfo*>(this);
        else if (riid == IID_ISupportErrorInfo)
            *ppv = static_cast<ISupportErrorInfo*>(this);
        if (!*ppv) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        return refs_.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

    // IErrorInfo: every string is handed out as a fresh copy; one never set is
    // a null BSTR.
    HRESULT STDMETHODCALLTYPE GetGUID(GUID* pGUID) override {
        if (!pGUID) return E_INVALIDARG;
        std::lock_guard lock(mutex_);
        *pGUID = guid_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSource(BSTR* out) override { return get(source_, out); }
    HRESULT STDMETHODCALLTYPE GetDescription(BSTR* out) override { return get(description_, out); }
    HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* out) override { return get(helpFile_, out); }
    HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* pdwHelpContext) override {
        if (!pdwHelpContext) return E_INVALIDARG;
        std::lock_guard lock(mutex_);
        *pdwHelpContext = helpContext_;
        return S_OK;
    }

    // ICreateErrorInfo: strings are copied up to their first NUL.
    HRESULT STDMETHODCALLTYPE SetGUID(REFGUID rguid) override {
        std::lock_guard lock(mutex_);
        guid_ = rguid;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR s) override { return set(source_, s); }
    HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR s) override { return set(description_, s); }
    HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR s) override { return set(helpFile_, s); }
    HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD dwHelpContext) override {
        std::lock_guard lock(mutex_);
        helpContext_ = dwHelpContext;
        return S_OK;
    }

    // ISupportErrorInfo: an error object has no error objects of its own.
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID) override { return S_FALSE; }

  private:
    ~ErrorObject() = default;

    HRESULT get(const qf::unique_bstr& field, BSTR* out) {
        if (!out) return E_INVALIDARG;
        std::lock_guard lock(mutex_);
        *out = nullptr;
        if (!field) return S_OK;
        *out = SysAllocStringLen(field.get(), field.length());
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT set(qf::unique_bstr& field, LPOLESTR s) {
        qf::unique_bstr copy(SysAllocString(s));
        if (s && !copy) return E_OUTOFMEMORY;
        std::lock_guard lock(mutex_);
        field = std::move(copy);
        return S_OK;
    }

    std::atomic<ULONG> refs_{1};
    std::mutex mutex_;
    GUID guid_{};
    qf::unique_bstr source_, description_, helpFile_;
    DWORD helpContext_ = 0;
};

// The calling thread's error object; its reference is released when the
// thread ends.
thread_local qf::com_ptr<IErrorInfo> threadError;

}  // namespace

extern "C" {

HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo) {
    if (!pperrinfo) return E_INVALIDARG;
    auto* object = new (std::nothrow) ErrorObject;
    *pperrinfo = object;
    return object ? S_OK : E_OUTOFMEMORY;
}

HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo) {
    if (dwReserved != 0) return E_INVALIDARG;
    // The old object is released after the slot holds the new one, so that
    // its release may itself use the slot.
    qf::com_ptr<IErrorInfo> fresh(perrinfo);
    std::swap(fresh, threadError);
    return S_OK;
}

HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo) {
    if (dwReserved != 0 || !pperrinfo) return E_INVALIDARG;
    *pperrinfo = threadError.detach();
    return *pperrinfo ? S_OK : S_FALSE;
}

}  // extern "C"

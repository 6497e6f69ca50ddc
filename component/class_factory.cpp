#include "component/class_factory.h"

#include "component/formatted_io_object.h"
#include "component/module_lock.h"
#include "quillform/win32.h"

namespace {

// Lives as long as the module; its references do not keep the module loaded
// (LockServer does).
class FmtdIOClassFactory final : public IClassFactory {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory))
            return E_NOINTERFACE;
        AddRef();
        *ppv = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        return static_cast<ULONG>(InterlockedIncrement(&refCount));
    }
    ULONG STDMETHODCALLTYPE Release() override {
        return static_cast<ULONG>(InterlockedDecrement(&refCount));
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid,
                                             void** ppvObject) override {
        return FormattedIOObject::Create(pUnkOuter, riid, ppvObject);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) override {
        if (fLock)
            ModuleLock();
        else
            ModuleUnlock();
        return S_OK;
    }

  private:
    LONG volatile refCount = 1;  // the module's own
};

}  // namespace

IClassFactory* FmtdIOClassObject() noexcept {
    // Made once, even when two threads ask at the same time.
    static FmtdIOClassFactory classObject;
    return &classObject;
}

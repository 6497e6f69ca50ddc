#include "component/class_factory.h"

#include "component/formatted_io_object.h"
#include "component/module_lock.h"
#include "quillform/unknown_impl.h"
#include "quillform/win32.h"

namespace qf {

namespace {

// Lives as long as the module; its references do not keep the module loaded
// (LockServer does). The count starts with the module's own reference.
class FmtdIOClassFactory final : public UnknownImpl<FmtdIOClassFactory, IClassFactory> {
  public:
    FmtdIOClassFactory() noexcept : UnknownImpl(1) {}

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid,
                                             void** ppvObject) override {
        return FormattedIOObject::create(pUnkOuter, riid, ppvObject);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) override {
        if (fLock)
            lockModule();
        else
            unlockModule();
        return S_OK;
    }

  private:
    friend UnknownImpl;
    IUnknown* findInterface(REFIID riid) noexcept { return thisIfAsked(riid, IID_IClassFactory); }
    void lastReleased() noexcept {}
};

}  // namespace

IClassFactory* fmtdIOClassObject() noexcept {
    // Made once, even when two threads ask at the same time.
    static FmtdIOClassFactory classObject;
    return &classObject;
}

}  // namespace qf

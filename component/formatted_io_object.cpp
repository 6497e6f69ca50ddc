// COM identity and lifetime of FormattedIOObject.
#include "component/formatted_io_object.h"

#include <new>

#include "component/module_lock.h"
#include "component/type_library.h"
#include "errors/messages.h"

namespace {

// The interfaces the object answers, and nothing else.
struct InterfaceEntry {
    const IID* iid;
    IUnknown* (*cast)(FormattedIO*);
};

template <class Interface>
IUnknown* As(FormattedIO* object) {
    return static_cast<Interface*>(static_cast<FormattedIOObject*>(object));
}

const InterfaceEntry kInterfaces[] = {
    {&IID_FormattedIO, &As<FormattedIO>},
    {&IID_ISupportErrorInfo, &As<ISupportErrorInfo>},
    {&IID_IProvideClassInfo2, &As<IProvideClassInfo2>},
};

}  // namespace

HRESULT FormattedIOObject::Create(IUnknown* outer, REFIID riid, void** ppv) noexcept {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    auto* object = new (std::nothrow) FormattedIOObject(outer);
    if (!object) return E_OUTOFMEMORY;
    // Held while asked, so that a refused interface destroys the object.
    object->inner.AddRef();
    HRESULT hr = object->inner.QueryInterface(riid, ppv);
    object->inner.Release();
    return hr;
}

FormattedIOObject::FormattedIOObject(IUnknown* outer) noexcept
    : inner(*this), controlling(outer ? outer : &inner) {
    ModuleLock();
}

FormattedIOObject::~FormattedIOObject() {
    // The output first (pending output goes out without END), then the input
    // (an unfinished response is drained), both on the resource they hold.
    outputStream.reset();
    inputStream.reset();
    ioResource.reset();
    // Last, so that the module cannot be unloaded while this still runs.
    ModuleUnlock();
}

IUnknown* FormattedIOObject::InnerUnknown::findInterface(REFIID riid) noexcept {
    if (IsEqualIID(riid, IID_IUnknown)) return this;
    for (const InterfaceEntry& entry : kInterfaces)
        if (IsEqualIID(riid, *entry.iid)) return entry.cast(&object);
    return nullptr;
}

HRESULT FormattedIOObject::QueryInterface(REFIID riid, void** ppv) {
    return controlling->QueryInterface(riid, ppv);
}
ULONG FormattedIOObject::AddRef() {
    return controlling->AddRef();
}
ULONG FormattedIOObject::Release() {
    return controlling->Release();
}

// ---- ISupportErrorInfo, IProvideClassInfo2 --------------------------------------

HRESULT FormattedIOObject::InterfaceSupportsErrorInfo(REFIID riid) {
    return IsEqualIID(riid, IID_FormattedIO) ? S_OK : S_FALSE;
}

HRESULT FormattedIOObject::GetClassInfo(ITypeInfo** ppTI) {
    if (!ppTI) return E_POINTER;
    *ppTI = nullptr;
    return LoadClassTypeInfo(ppTI);
}

HRESULT FormattedIOObject::GetGUID(DWORD, GUID* pGUID) {
    if (!pGUID) return E_POINTER;
    *pGUID = GUID{};
    return E_FAIL;
}

// ---- Reserved members: no lock, no state -----------------------------------------

HRESULT FormattedIOObject::Reserved1(LONG* reserved) {
    return reserved ? E_NOTIMPL : E_POINTER;
}
HRESULT FormattedIOObject::Reserved2(LONG) {
    return E_NOTIMPL;
}
HRESULT FormattedIOObject::Reserved3(LONG* reserved) {
    return reserved ? E_NOTIMPL : E_POINTER;
}
HRESULT FormattedIOObject::Reserved4(LONG) {
    return E_NOTIMPL;
}

void FormattedIOObject::RequireAttached() const {
    if (!inputStream || !outputStream) Raise(msg::NoResource);
}

void FormattedIOObject::FinishWrite(VARIANT_BOOL flushAndEnd) {
    if (outputStream->rdstate()) RaiseStoredError(*outputStream);
    if (flushAndEnd) outputStream->SendWithEnd();
    if (outputStream->rdstate()) RaiseStoredError(*outputStream);
}

// COM identity and lifetime of FormattedIOObject.
#include "component/formatted_io_object.h"

#include <new>

#include "component/module_lock.h"
#include "component/type_library.h"
#include "errors/messages.h"

namespace qf {

namespace {

// The interfaces the object answers, and nothing else.
struct InterfaceEntry {
    const IID* iid;
    IUnknown* (*cast)(FormattedIO*);
};

template <class Interface>
IUnknown* as(FormattedIO* object) {
    return static_cast<Interface*>(static_cast<FormattedIOObject*>(object));
}

const InterfaceEntry interfaces[] = {
    {&IID_FormattedIO, &as<FormattedIO>},
    {&IID_ISupportErrorInfo, &as<ISupportErrorInfo>},
    {&IID_IProvideClassInfo2, &as<IProvideClassInfo2>},
};

}  // namespace

HRESULT FormattedIOObject::create(IUnknown* outer, REFIID riid, void** ppv) noexcept {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    auto* object = new (std::nothrow) FormattedIOObject(outer);
    if (!object) return E_OUTOFMEMORY;
    // Held while asked, so that a refused interface destroys the object.
    object->inner_.AddRef();
    HRESULT hr = object->inner_.QueryInterface(riid, ppv);
    object->inner_.Release();
    return hr;
}

FormattedIOObject::FormattedIOObject(IUnknown* outer) noexcept
    : inner_(*this), controlling_(outer ? outer : &inner_) {
    lockModule();
}

FormattedIOObject::~FormattedIOObject() {
    // The output first (pending output goes out without END), then the input
    // (an unfinished response is drained), both on the resource they hold.
    outputStream_.reset();
    inputStream_.reset();
    ioResource_.reset();
    // Last, so that the module cannot be unloaded while this still runs.
    unlockModule();
}

IUnknown* FormattedIOObject::InnerUnknown::findInterface(REFIID riid) noexcept {
    if (IsEqualIID(riid, IID_IUnknown)) return this;
    for (const InterfaceEntry& entry : interfaces)
        if (IsEqualIID(riid, *entry.iid)) return entry.cast(&object_);
    return nullptr;
}

HRESULT FormattedIOObject::QueryInterface(REFIID riid, void** ppv) {
    return controlling_->QueryInterface(riid, ppv);
}
ULONG FormattedIOObject::AddRef() {
    return controlling_->AddRef();
}
ULONG FormattedIOObject::Release() {
    return controlling_->Release();
}

// ---- ISupportErrorInfo, IProvideClassInfo2 --------------------------------------

HRESULT FormattedIOObject::InterfaceSupportsErrorInfo(REFIID riid) {
    return IsEqualIID(riid, IID_FormattedIO) ? S_OK : S_FALSE;
}

HRESULT FormattedIOObject::GetClassInfo(ITypeInfo** ppTI) {
    if (!ppTI) return E_POINTER;
    *ppTI = nullptr;
    return loadClassTypeInfo(ppTI);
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

void FormattedIOObject::requireAttached() const {
    if (!inputStream_ || !outputStream_) raise(msg::noResource);
}

void FormattedIOObject::finishWrite(VARIANT_BOOL flushAndEnd) {
    if (outputStream_->rdstate()) raiseStoredError(*outputStream_);
    if (flushAndEnd) outputStream_->sendWithEnd();
    if (outputStream_->rdstate()) raiseStoredError(*outputStream_);
}

}  // namespace qf

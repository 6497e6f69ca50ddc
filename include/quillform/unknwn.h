// The object model's root interfaces. Interfaces are classes of pure virtual
// methods in the documented slot order, with no virtual destructor, so that a
// vtable is a plain array of function pointers taking the object first.
#pragma once

#if defined(_WIN32)
// On Windows the platform's own headers declare all of this.
#include "quillform/wtypes.h"
#include <unknwn.h>
#else

#include "quillform/wtypes.h"

struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;
};
using LPUNKNOWN = IUnknown*;

struct IClassFactory : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid,
                                                     void** ppvObject) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) = 0;
};

struct ITypeInfo;
struct DISPPARAMS;
struct EXCEPINFO;
using DISPID = LONG;

struct IDispatch : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames,
                                                    LCID lcid, DISPID* rgDispId) = 0;
    virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid,
                                             WORD wFlags, DISPPARAMS* pDispParams,
                                             VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                                             UINT* puArgErr) = 0;
};

QF_PLATFORM_API const IID IID_IUnknown;       // {00000000-0000-0000-C000-000000000046}
QF_PLATFORM_API const IID IID_IClassFactory;  // {00000001-0000-0000-C000-000000000046}
QF_PLATFORM_API const IID IID_IMarshal;       // {00000003-0000-0000-C000-000000000046}
QF_PLATFORM_API const IID IID_IDispatch;      // {00020400-0000-0000-C000-000000000046}
QF_PLATFORM_API const IID IID_NULL;           // all zeros

#endif  // _WIN32

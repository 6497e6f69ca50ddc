// The COM client runtime: apartments, task memory, class identifiers as text,
// ProgIDs, and creating objects of registered in-process servers.
#pragma once

#if defined(_WIN32)
// On Windows the platform's own headers declare all of this.
#include "quillform/unknwn.h"
#include <objbase.h>
#else

#include "quillform/unknwn.h"

// ---- Results ------------------------------------------------------------------

#define REGDB_E_CLASSNOTREG _HRESULT_TYPEDEF_(0x80040154)
#define CO_E_NOTINITIALIZED _HRESULT_TYPEDEF_(0x800401F0)
#define CO_E_CLASSSTRING _HRESULT_TYPEDEF_(0x800401F3)
#define CO_E_IIDSTRING _HRESULT_TYPEDEF_(0x800401F4)
#define CO_E_DLLNOTFOUND _HRESULT_TYPEDEF_(0x800401F8)
#define CO_E_ERRORINDLL _HRESULT_TYPEDEF_(0x800401F9)
#define RPC_E_CHANGED_MODE _HRESULT_TYPEDEF_(0x80010106)

// ---- Apartments ---------------------------------------------------------------

enum COINIT : DWORD {
    COINIT_MULTITHREADED = 0x0,
    COINIT_APARTMENTTHREADED = 0x2,
    COINIT_DISABLE_OLE1DDE = 0x4,
    COINIT_SPEED_OVER_MEMORY = 0x8,
};

// Counted per thread: each successful call (S_OK the first time, S_FALSE
// after) needs one CoUninitialize. A call asking for the other threading
// model than the thread's fails with RPC_E_CHANGED_MODE and is not counted.
QF_PLATFORM_API HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
QF_PLATFORM_API HRESULT CoInitialize(LPVOID pvReserved);
QF_PLATFORM_API void CoUninitialize();

// ---- Task memory ---------------------------------------------------------------

QF_PLATFORM_API LPVOID CoTaskMemAlloc(SIZE_T cb);
QF_PLATFORM_API LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
QF_PLATFORM_API void CoTaskMemFree(LPVOID pv);

// ---- Identifiers as text ---------------------------------------------------------

using LPCLSID = CLSID*;
using LPIID = IID*;

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}": 38 characters and a NUL.
QF_PLATFORM_API int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
QF_PLATFORM_API HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz);
QF_PLATFORM_API HRESULT StringFromIID(REFIID rclsid, LPOLESTR* lplpsz);
QF_PLATFORM_API HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);
QF_PLATFORM_API HRESULT IIDFromString(LPCOLESTR lpsz, LPIID lpiid);

QF_PLATFORM_API HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid);
QF_PLATFORM_API HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID);

// ---- Creating objects ---------------------------------------------------------------

enum CLSCTX : DWORD {
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_INPROC_HANDLER = 0x2,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_REMOTE_SERVER = 0x10,
    CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
    CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
    CLSCTX_ALL = CLSCTX_INPROC | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
};

// The entry points of an in-process server module.
using LPFNGETCLASSOBJECT = HRESULT (*)(REFCLSID, REFIID, LPVOID*);
using LPFNCANUNLOADNOW = HRESULT (*)();

// Only in-process servers exist here: the class's InprocServer32 module is
// loaded on first use, kept loaded, and asked with its DllGetClassObject.
// pvReserved (a remote server's description) must be null.
QF_PLATFORM_API HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved,
                                         REFIID riid, LPVOID* ppv);
QF_PLATFORM_API HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext,
                                         REFIID riid, LPVOID* ppv);
// Unloads every loaded server module whose DllCanUnloadNow answers S_OK.
QF_PLATFORM_API void CoFreeUnusedLibraries();

#endif  // _WIN32

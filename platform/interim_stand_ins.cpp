// INTERIM: the least of the platform that the component needs to be built and
// tested, while the platform's own implementations are not yet in the tree.
// Every definition is weak, so the platform's real one wins as soon as it is
// linked in; this file is removed once all of them are.
#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "quillform/oleauto.h"
#include "quillform/win32.h"
#include "resource_registry.h"

#define QF_INTERIM extern "C" __attribute__((weak, visibility("default")))

namespace {

thread_local DWORD lastError = 0;
thread_local IErrorInfo* threadErrorInfo = nullptr;

struct BstrHeader {
    UINT byteLength;
};

BSTR AllocBstr(const OLECHAR* text, UINT length) {
    auto* block = static_cast<char*>(std::malloc(sizeof(UINT) + (length + 1) * sizeof(OLECHAR)));
    if (!block) return nullptr;
    UINT bytes = length * sizeof(OLECHAR);
    std::memcpy(block, &bytes, sizeof(UINT));
    auto* chars = reinterpret_cast<OLECHAR*>(block + sizeof(UINT));
    if (text)
        std::memcpy(chars, text, length * sizeof(OLECHAR));
    else
        std::memset(chars, 0, length * sizeof(OLECHAR));
    chars[length] = 0;
    return chars;
}

class InterimErrorInfo final : public IErrorInfo, public ICreateErrorInfo {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IErrorInfo))
            *ppv = static_cast<IErrorInfo*>(this);
        else if (IsEqualIID(riid, IID_ICreateErrorInfo))
            *ppv = static_cast<ICreateErrorInfo*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG n = --refs;
        if (n == 0) delete this;
        return n;
    }
    HRESULT STDMETHODCALLTYPE GetGUID(GUID* p) override {
        *p = guid;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSource(BSTR* p) override { return Get(source, p); }
    HRESULT STDMETHODCALLTYPE GetDescription(BSTR* p) override { return Get(description, p); }
    HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* p) override { return Get(helpFile, p); }
    HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* p) override {
        *p = helpContext;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetGUID(REFGUID g) override {
        guid = g;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR s) override { return Set(source, s); }
    HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR s) override { return Set(description, s); }
    HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR s) override { return Set(helpFile, s); }
    HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD c) override {
        helpContext = c;
        return S_OK;
    }

  private:
    static HRESULT Get(const std::u16string& s, BSTR* p) {
        *p = AllocBstr(s.data(), static_cast<UINT>(s.size()));
        return *p ? S_OK : E_OUTOFMEMORY;
    }
    static HRESULT Set(std::u16string& s, LPOLESTR v) {
        s = v ? std::u16string(v) : std::u16string();
        return S_OK;
    }
    ULONG refs = 1;
    GUID guid{};
    DWORD helpContext = 0;
    std::u16string source, description, helpFile;
};

// Bytes 0x80..0x9F of code page 1252.
const char16_t kCp1252High[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                  0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

char16_t FromCp1252(unsigned char b) {
    if (b >= 0x80 && b < 0xA0) return kCp1252High[b - 0x80] == 0xFFFD ? b : kCp1252High[b - 0x80];
    return b;
}

char ToCp1252(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c < 0x100)) return static_cast<char>(c);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == c) return static_cast<char>(0x80 + i);
    return '?';
}

std::mutex tablesLock;
std::map<HMODULE, std::pair<const QF_STRING_RESOURCE*, UINT>>& Tables() {
    // Never destroyed: modules unregister from their own destructors, late.
    static auto* tables = new std::map<HMODULE, std::pair<const QF_STRING_RESOURCE*, UINT>>;
    return *tables;
}

}  // namespace

QF_INTERIM DWORD GetLastError() {
    return lastError;
}
QF_INTERIM void SetLastError(DWORD e) {
    lastError = e;
}

QF_INTERIM BSTR SysAllocString(const OLECHAR* s) {
    if (!s) return nullptr;
    UINT n = 0;
    while (s[n]) ++n;
    return AllocBstr(s, n);
}
QF_INTERIM BSTR SysAllocStringLen(const OLECHAR* s, UINT n) {
    return AllocBstr(s, n);
}
QF_INTERIM void SysFreeString(BSTR s) {
    if (s) std::free(reinterpret_cast<char*>(s) - sizeof(UINT));
}
QF_INTERIM UINT SysStringLen(BSTR s) {
    if (!s) return 0;
    UINT bytes;
    std::memcpy(&bytes, reinterpret_cast<char*>(s) - sizeof(UINT), sizeof(UINT));
    return bytes / sizeof(OLECHAR);
}

QF_INTERIM SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* bounds) {
    if (cDims == 0 || !bounds) return nullptr;
    ULONG size = vt == VT_UI1 ? 1 : vt == VT_I2 ? 2 : vt == VT_I4 || vt == VT_R4 ? 4 : 8;
    std::size_t total = 1;
    for (UINT i = 0; i < cDims; ++i) total *= bounds[i].cElements;
    auto* sa = static_cast<SAFEARRAY*>(
        std::calloc(1, sizeof(SAFEARRAY) + (cDims - 1) * sizeof(SAFEARRAYBOUND)));
    if (!sa) return nullptr;
    sa->cDims = static_cast<USHORT>(cDims);
    sa->cbElements = size;
    for (UINT i = 0; i < cDims; ++i) sa->rgsabound[i] = bounds[cDims - 1 - i];
    sa->pvData = std::calloc(total ? total : 1, size);
    return sa;
}
QF_INTERIM SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lb, ULONG n) {
    SAFEARRAYBOUND b{n, lb};
    return SafeArrayCreate(vt, 1, &b);
}
QF_INTERIM HRESULT SafeArrayDestroy(SAFEARRAY* sa) {
    if (!sa) return S_OK;
    if (sa->cLocks) return DISP_E_ARRAYISLOCKED;
    std::free(sa->pvData);
    std::free(sa);
    return S_OK;
}
QF_INTERIM UINT SafeArrayGetDim(SAFEARRAY* sa) {
    return sa ? sa->cDims : 0;
}
QF_INTERIM HRESULT SafeArrayGetLBound(SAFEARRAY* sa, UINT d, LONG* out) {
    if (!sa || !out) return E_INVALIDARG;
    if (d < 1 || d > sa->cDims) return DISP_E_BADINDEX;
    *out = sa->rgsabound[sa->cDims - d].lLbound;
    return S_OK;
}
QF_INTERIM HRESULT SafeArrayGetUBound(SAFEARRAY* sa, UINT d, LONG* out) {
    if (!sa || !out) return E_INVALIDARG;
    if (d < 1 || d > sa->cDims) return DISP_E_BADINDEX;
    const SAFEARRAYBOUND& b = sa->rgsabound[sa->cDims - d];
    *out = b.lLbound + static_cast<LONG>(b.cElements) - 1;
    return S_OK;
}
QF_INTERIM HRESULT SafeArrayAccessData(SAFEARRAY* sa, void** data) {
    if (!sa || !data) return E_INVALIDARG;
    ++sa->cLocks;
    *data = sa->pvData;
    return S_OK;
}
QF_INTERIM HRESULT SafeArrayUnaccessData(SAFEARRAY* sa) {
    if (!sa) return E_INVALIDARG;
    if (!sa->cLocks) return E_UNEXPECTED;
    --sa->cLocks;
    return S_OK;
}
QF_INTERIM HRESULT SafeArrayGetElement(SAFEARRAY*, LONG*, void*) {
    return E_NOTIMPL;
}
QF_INTERIM HRESULT SafeArrayPutElement(SAFEARRAY*, LONG*, void*) {
    return E_NOTIMPL;
}

QF_INTERIM void VariantInit(VARIANTARG* v) {
    v->vt = VT_EMPTY;
}
QF_INTERIM HRESULT VariantClear(VARIANTARG* v) {
    if (v->vt == VT_BSTR) SysFreeString(v->bstrVal);
    if ((v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) && v->punkVal) v->punkVal->Release();
    v->vt = VT_EMPTY;
    return S_OK;
}
QF_INTERIM HRESULT VariantCopy(VARIANTARG* d, const VARIANTARG* s) {
    if (d == s) return S_OK;
    VariantClear(d);
    *d = *s;
    if (s->vt == VT_BSTR && s->bstrVal) {
        d->bstrVal = SysAllocStringLen(s->bstrVal, SysStringLen(s->bstrVal));
        if (!d->bstrVal) {
            d->vt = VT_EMPTY;
            return E_OUTOFMEMORY;
        }
    }
    if ((s->vt == VT_UNKNOWN || s->vt == VT_DISPATCH) && s->punkVal) s->punkVal->AddRef();
    return S_OK;
}
QF_INTERIM HRESULT VariantChangeType(VARIANTARG*, const VARIANTARG*, USHORT, VARTYPE) {
    return E_NOTIMPL;
}
QF_INTERIM HRESULT VariantChangeTypeEx(VARIANTARG*, const VARIANTARG*, LCID, USHORT, VARTYPE) {
    return E_NOTIMPL;
}

QF_INTERIM HRESULT CreateErrorInfo(ICreateErrorInfo** out) {
    if (!out) return E_INVALIDARG;
    *out = new (std::nothrow) InterimErrorInfo;
    return *out ? S_OK : E_OUTOFMEMORY;
}
QF_INTERIM HRESULT SetErrorInfo(ULONG, IErrorInfo* info) {
    if (info) info->AddRef();
    if (threadErrorInfo) threadErrorInfo->Release();
    threadErrorInfo = info;
    return S_OK;
}
QF_INTERIM HRESULT GetErrorInfo(ULONG, IErrorInfo** out) {
    if (!out) return E_INVALIDARG;
    *out = threadErrorInfo;
    threadErrorInfo = nullptr;
    return *out ? S_OK : S_FALSE;
}

QF_INTERIM BOOL IsBadReadPtr(const void* p, UINT_PTR) {
    return p == nullptr;
}
QF_INTERIM BOOL IsBadWritePtr(LPVOID p, UINT_PTR) {
    return p == nullptr;
}

QF_INTERIM void InitializeCriticalSection(LPCRITICAL_SECTION cs) {
    static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION));
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(reinterpret_cast<pthread_mutex_t*>(cs), &attr);
    pthread_mutexattr_destroy(&attr);
}
QF_INTERIM void EnterCriticalSection(LPCRITICAL_SECTION cs) {
    pthread_mutex_lock(reinterpret_cast<pthread_mutex_t*>(cs));
}
QF_INTERIM void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
    pthread_mutex_unlock(reinterpret_cast<pthread_mutex_t*>(cs));
}
QF_INTERIM void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
    pthread_mutex_destroy(reinterpret_cast<pthread_mutex_t*>(cs));
}

QF_INTERIM int MultiByteToWideChar(UINT, DWORD, LPCSTR s, int n, LPWSTR out, int outSize) {
    if (n < 0) n = static_cast<int>(std::strlen(s)) + 1;
    if (!out || outSize == 0) return n;
    if (outSize < n) {
        lastError = ERROR_INSUFFICIENT_BUFFER;
        return 0;
    }
    for (int i = 0; i < n; ++i) out[i] = FromCp1252(static_cast<unsigned char>(s[i]));
    return n;
}
QF_INTERIM int WideCharToMultiByte(UINT, DWORD, LPCWSTR s, int n, LPSTR out, int outSize, LPCSTR,
                                   BOOL*) {
    if (n < 0) {
        n = 0;
        while (s[n]) ++n;
        ++n;
    }
    if (!out || outSize == 0) return n;
    if (outSize < n) {
        lastError = ERROR_INSUFFICIENT_BUFFER;
        return 0;
    }
    for (int i = 0; i < n; ++i) out[i] = ToCp1252(s[i]);
    return n;
}

QF_INTERIM DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD, DWORD, LPSTR buffer, DWORD,
                                va_list* args) {
    // Inserts %N!d! and %N!s! in order of appearance; no line breaking.
    std::string out;
    const char* t = static_cast<const char*>(source);
    va_list copy;
    va_copy(copy, *args);
    while (*t) {
        if (t[0] == '%' && t[1] >= '1' && t[1] <= '9' && t[2] == '!') {
            const char* end = std::strchr(t + 3, '!');
            if (end && end[-1] == 'd')
                out += std::to_string(va_arg(copy, int));
            else if (end)
                out += va_arg(copy, const char*);
            t = end ? end + 1 : t + 1;
        } else {
            out += *t++;
        }
    }
    va_end(copy);
    if (!(flags & FORMAT_MESSAGE_ALLOCATE_BUFFER)) return 0;
    char* block = static_cast<char*>(std::malloc(out.size() + 1));
    std::memcpy(block, out.c_str(), out.size() + 1);
    *reinterpret_cast<char**>(buffer) = block;
    return static_cast<DWORD>(out.size());
}
QF_INTERIM HLOCAL LocalFree(HLOCAL p) {
    std::free(p);
    return nullptr;
}

QF_INTERIM BOOL QfRegisterStringTable(HMODULE module, const QF_STRING_RESOURCE* table, UINT n) {
    std::lock_guard<std::mutex> held(tablesLock);
    Tables()[module] = {table, n};
    return TRUE;
}
QF_INTERIM void QfUnregisterStringTable(HMODULE module) {
    std::lock_guard<std::mutex> held(tablesLock);
    Tables().erase(module);
}
QF_INTERIM int LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int size) {
    std::lock_guard<std::mutex> held(tablesLock);
    auto it = Tables().find(module);
    if (it == Tables().end() || size <= 0) return 0;
    for (UINT i = 0; i < it->second.second; ++i) {
        if (it->second.first[i].id != id) continue;
        int n = static_cast<int>(std::strlen(it->second.first[i].text));
        if (n > size - 1) n = size - 1;
        std::memcpy(buffer, it->second.first[i].text, n);
        buffer[n] = 0;
        return n;
    }
    return 0;
}

QF_INTERIM BOOL GetModuleHandleExA(DWORD flags, LPCSTR name, HMODULE* out) {
    Dl_info info{};
    if (!(flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) || !dladdr(name, &info)) return FALSE;
    *out = static_cast<HMODULE>(info.dli_fbase);
    return TRUE;
}
QF_INTERIM DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
    Dl_info info{};
    std::string path;
    if (module && dladdr(module, &info) && info.dli_fname && *info.dli_fname &&
        info.dli_fbase == module && std::strchr(info.dli_fname, '/'))
        path = info.dli_fname;
    if (path.empty()) {
        char exe[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n <= 0) return 0;
        path.assign(exe, static_cast<std::size_t>(n));
    }
    if (path.size() >= size) {
        std::memcpy(buffer, path.data(), size - 1);
        buffer[size - 1] = 0;
        return size;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}
QF_INTERIM DWORD GetFullPathNameA(LPCSTR name, DWORD size, LPSTR buffer, LPSTR* filePart) {
    std::string full = name;
    if (full.empty()) return 0;
    if (full[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) return 0;
        full = std::string(cwd) + "/" + full;
    }
    if (full.size() + 1 > size) return static_cast<DWORD>(full.size() + 1);
    std::memcpy(buffer, full.c_str(), full.size() + 1);
    if (filePart) *filePart = buffer + full.rfind('/') + 1;
    return static_cast<DWORD>(full.size());
}
QF_INTERIM BOOL DisableThreadLibraryCalls(HMODULE) {
    return TRUE;
}

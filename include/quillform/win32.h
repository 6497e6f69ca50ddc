// The Win32 functions the component relies on: code pages, message
// formatting, string resources, module names, pointer probes, critical
// sections and interlocked counters.
#pragma once

#if defined(_WIN32)
// On Windows the platform's own headers declare all of this.
#include "quillform/wtypes.h"
#else

#include <cstdarg>

#include "quillform/wtypes.h"

struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
using HLOCAL = void*;

#define MAX_PATH 260

QF_PLATFORM_API DWORD GetLastError();
QF_PLATFORM_API void SetLastError(DWORD dwErrCode);

#define ERROR_SUCCESS 0
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_OUTOFMEMORY 14
#define ERROR_INVALID_PARAMETER 87
#define ERROR_INSUFFICIENT_BUFFER 122
#define ERROR_INVALID_NAME 123
#define ERROR_MOD_NOT_FOUND 126
#define ERROR_MORE_DATA 234
#define ERROR_NO_WORK_DONE 235
#define ERROR_INVALID_FLAGS 1004
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814
#define ERROR_NO_UNICODE_TRANSLATION 1113
#define ERROR_MR_MID_NOT_FOUND 317
#define ERROR_INVALID_DATA 13
#define ERROR_INVALID_HANDLE 6

// ---- Code pages -------------------------------------------------------------

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008

#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_COMPOSITECHECK 0x00000200
#define WC_NO_BEST_FIT_CHARS 0x00000400

QF_PLATFORM_API UINT GetACP();
QF_PLATFORM_API UINT GetOEMCP();
QF_PLATFORM_API int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr,
                                        int cbMultiByte, LPWSTR lpWideCharStr, int cchWideChar);
QF_PLATFORM_API int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr,
                                        int cchWideChar, LPSTR lpMultiByteStr, int cbMultiByte,
                                        LPCSTR lpDefaultChar, BOOL* lpUsedDefaultChar);

// ---- Messages and resources ------------------------------------------------

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF

QF_PLATFORM_API DWORD FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId,
                                     DWORD dwLanguageId, LPSTR lpBuffer, DWORD nSize,
                                     va_list* Arguments);
QF_PLATFORM_API HLOCAL LocalFree(HLOCAL hMem);

QF_PLATFORM_API int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);
QF_PLATFORM_API int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);

// ---- Modules ------------------------------------------------------------------

QF_PLATFORM_API HMODULE GetModuleHandleA(LPCSTR lpModuleName);
QF_PLATFORM_API DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
QF_PLATFORM_API DWORD GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer,
                                       LPSTR* lpFilePart);
QF_PLATFORM_API BOOL DisableThreadLibraryCalls(HMODULE hLibModule);
// A module handle is the module's load address.

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

// ---- Pointer probes -----------------------------------------------------------

QF_PLATFORM_API BOOL IsBadReadPtr(const void* lp, UINT_PTR ucb);
QF_PLATFORM_API BOOL IsBadWritePtr(LPVOID lp, UINT_PTR ucb);

// ---- Critical sections and interlocked counters -----------------------------

// Same size as the platform's; the contents are private to the platform.
struct CRITICAL_SECTION {
    alignas(8) BYTE opaque[40];
};
static_assert(sizeof(CRITICAL_SECTION) == 40);
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

QF_PLATFORM_API void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
QF_PLATFORM_API void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
QF_PLATFORM_API void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
QF_PLATFORM_API void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

inline LONG InterlockedIncrement(LONG volatile* p) noexcept {
    return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedDecrement(LONG volatile* p) noexcept {
    return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST);
}

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004

// A module's handle by name or, with FROM_ADDRESS, by an address inside it.
QF_PLATFORM_API BOOL GetModuleHandleExA(DWORD dwFlags, LPCSTR lpModuleName, HMODULE* phModule);

// ---- Binary resources -----------------------------------------------------------

// A resource's type or name is either text or an integer ID in the low 16 bits
// of the pointer (MAKEINTRESOURCE); text of the form "#<n>" also names ID n.
// Modules register their resources as include/quillform/module_resources.h says.
struct HRSRC__;
using HRSRC = HRSRC__*;
using HGLOBAL = void*;

#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(r) ((reinterpret_cast<ULONG_PTR>(r) >> 16) == 0)
#define RT_RCDATA MAKEINTRESOURCEA(10)

#define ERROR_RESOURCE_DATA_NOT_FOUND 1812

QF_PLATFORM_API HRSRC FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType);
QF_PLATFORM_API HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
QF_PLATFORM_API HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);
QF_PLATFORM_API LPVOID LockResource(HGLOBAL hResData);
QF_PLATFORM_API DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);

#endif  // _WIN32

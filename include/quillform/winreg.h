// The registry: keys and values under HKEY_CLASSES_ROOT, the view in which COM
// finds classes, ProgIDs and type libraries.
//
// HKEY_CLASSES_ROOT merges two layers, as on the platform: the user's
// (HKEY_CURRENT_USER\Software\Classes) and the machine's
// (HKEY_LOCAL_MACHINE\Software\Classes). Reads see both, the user's values and
// keys winning over the machine's; writes and deletes through
// HKEY_CLASSES_ROOT go to the user layer, or to the machine layer after
// RegOverridePredefKey(HKEY_CLASSES_ROOT, <a handle to the machine layer>).
// Nothing else exists under HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE.
//
// Each layer is a text file in the registry-export format, which people can
// read and diff:
//   user layer:    $QUILLFORM_REGISTRY, else
//                  ${XDG_CONFIG_HOME:-$HOME/.config}/quillform/registry.reg
//   machine layer: $QUILLFORM_MACHINE_REGISTRY, else
//                  <prefix>/etc/quillform/registry.reg, where <prefix> is the
//                  directory above the one holding the platform library (in a
//                  build tree: the build directory)
// A missing file is an empty layer. Every change is made under an advisory
// lock on "<file>.lock": the file is read again, changed, written to a new
// file, flushed and renamed over the old one, so concurrent writers lose
// nothing and readers never see a torn file. A file that cannot be read is
// never replaced: the call fails with ERROR_BADDB and QfRegistryProblem()
// names the file and line.
//
// Names of keys and values compare without regard to ASCII case. Access rights
// are checked as asked (a key opened with KEY_READ cannot be written); there
// are no security descriptors, classes or volatile keys.
#pragma once

#if defined(_WIN32)
// On Windows the platform's own headers declare all of this.
#include "quillform/win32.h"
#include <winreg.h>
#else

#include "quillform/win32.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using LSTATUS = LONG;
using REGSAM = DWORD;
using LPDWORD = DWORD*;
using LPBYTE = BYTE*;

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
using PFILETIME = FILETIME*;

struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// The predefined keys, sign-extended as on the platform.
#define QF_PREDEFINED_KEY(n) \
    (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(n)))))
#define HKEY_CLASSES_ROOT QF_PREDEFINED_KEY(0x80000000)
#define HKEY_CURRENT_USER QF_PREDEFINED_KEY(0x80000001)
#define HKEY_LOCAL_MACHINE QF_PREDEFINED_KEY(0x80000002)

#define ERROR_ACCESS_DENIED 5
#define ERROR_WRITE_FAULT 29
#define ERROR_READ_FAULT 30
#define ERROR_DISK_FULL 112
#define ERROR_NO_MORE_ITEMS 259
#define ERROR_BADDB 1009
#define ERROR_BADKEY 1010
#define ERROR_KEY_DELETED 1018

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
#define DELETE 0x00010000
#define READ_CONTROL 0x00020000
#define KEY_READ 0x00020019
#define KEY_WRITE 0x00020006
#define KEY_EXECUTE KEY_READ
#define KEY_ALL_ACCESS 0x000F003F

#define REG_OPTION_NON_VOLATILE 0x00000000
#define REG_CREATED_NEW_KEY 0x00000001
#define REG_OPENED_EXISTING_KEY 0x00000002

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7
#define REG_QWORD 11

QF_PLATFORM_API LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass,
                                        DWORD dwOptions, REGSAM samDesired,
                                        const LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                                        PHKEY phkResult, LPDWORD lpdwDisposition);
QF_PLATFORM_API LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions,
                                      REGSAM samDesired, PHKEY phkResult);
QF_PLATFORM_API LSTATUS RegCloseKey(HKEY hKey);
QF_PLATFORM_API LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                                       const BYTE* lpData, DWORD cbData);
QF_PLATFORM_API LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved,
                                         LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
QF_PLATFORM_API LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName,
                                      LPDWORD lpReserved, LPWSTR lpClass, LPDWORD lpcchClass,
                                      PFILETIME lpftLastWriteTime);
QF_PLATFORM_API LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName,
                                      LPDWORD lpcchValueName, LPDWORD lpReserved, LPDWORD lpType,
                                      LPBYTE lpData, LPDWORD lpcbData);
QF_PLATFORM_API LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
QF_PLATFORM_API LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey);
QF_PLATFORM_API LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
QF_PLATFORM_API LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass,
                                         LPDWORD lpReserved, LPDWORD lpcSubKeys,
                                         LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                         LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
                                         LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                                         PFILETIME lpftLastWriteTime);
// Maps a predefined key onto another open key for this process (null maps it
// back); the registration tool uses it to register into the machine layer.
QF_PLATFORM_API LSTATUS RegOverridePredefKey(HKEY hKey, HKEY hNewHKey);

// The text of this thread's last registry failure that had more to say than
// its LSTATUS (a file that cannot be read, with its name and line; a file that
// cannot be written, with the system's reason), or "" after a call that
// succeeded. UTF-8; valid until the thread's next registry call.
QF_PLATFORM_API const char* QfRegistryProblem();
// The file of HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE as it is found now, into
// buffer (UTF-8, NUL-terminated). Returns its length, or the size needed
// (NUL included) when it does not fit, or 0 for another key.
QF_PLATFORM_API DWORD QfGetRegistryFileA(HKEY hKey, LPSTR lpBuffer, DWORD nSize);

#endif  // _WIN32

// How a module hands its compiled resources to the platform's resource loader.
//
// On the platform, resources live in a section of the module file and the
// loader finds them by module handle. Here the build turns the module's
// resource script (an .rc file) into constant tables compiled into the module:
// a string table, and binary resources named by a type ("REGISTRY", "TYPELIB",
// or "#<n>" for a numbered type such as RT_RCDATA) and an integer ID. The
// module registers the tables for its own handle when it is loaded and
// withdraws them when it is unloaded; LoadStringA/LoadStringW and
// FindResourceA/FindResourceW then find them by that handle.
//
// The tables are not copied: they must stay valid until they are withdrawn.
// Registering again for the same handle replaces what was registered.
#pragma once

#include "quillform/win32.h"

struct QF_STRING_RESOURCE {
    UINT id;
    const char* text;  // in the ANSI code page, NUL-terminated
};

struct QF_BINARY_RESOURCE {
    const char* type;  // upper case: "REGISTRY", "TYPELIB", or "#10" for type 10
    UINT id;           // 1 to 65535
    const BYTE* data;  // never null, also when size is 0
    DWORD size;
};

struct QF_MODULE_RESOURCES {
    const QF_STRING_RESOURCE* strings;
    UINT stringCount;
    const QF_BINARY_RESOURCE* binaries;
    UINT binaryCount;
};

// Registers both tables for module. FALSE with the last error set for a null
// module, a null table with a count, or when no more modules can register.
QF_PLATFORM_API BOOL QfRegisterModuleResources(HMODULE module, const QF_MODULE_RESOURCES* resources);
QF_PLATFORM_API void QfUnregisterModuleResources(HMODULE module);

// The string table alone: the same as QfRegisterModuleResources without
// binary resources.
QF_PLATFORM_API BOOL QfRegisterStringTable(HMODULE module, const QF_STRING_RESOURCE* table,
                                           UINT count);
QF_PLATFORM_API void QfUnregisterStringTable(HMODULE module);

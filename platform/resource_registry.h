// How a module's compiled resources reach the platform's resource loader.
//
// On the platform, resources live in a section of the module file. Here the
// build turns resources/*.rc into a table compiled into the module, and the
// module hands that table over when it is loaded (and takes it back when it is
// unloaded); LoadStringA/LoadStringW then find it by module handle.
#pragma once

#include "quillform/win32.h"

struct QF_STRING_RESOURCE {
    UINT id;
    const char* text;  // in the ANSI code page, NUL-terminated
};

QF_PLATFORM_API BOOL QfRegisterStringTable(HMODULE module, const QF_STRING_RESOURCE* table,
                                           UINT count);
QF_PLATFORM_API void QfUnregisterStringTable(HMODULE module);

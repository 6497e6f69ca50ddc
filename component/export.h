// How the module's entry points are marked for export: on Linux by symbol
// visibility (the version script keeps the rest local), on Windows by the
// module-definition file, with the platform's calling convention.
#pragma once

#include "quillform/wtypes.h"

#if defined(_WIN32)
#define QF_EXPORT_API STDAPI
#else
#define QF_EXPORT_API extern "C" __attribute__((visibility("default"))) HRESULT
#endif

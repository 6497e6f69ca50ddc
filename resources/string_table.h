// The component's string table, compiled from resources/quillform.rc. The
// module registers it for its own handle when it is loaded:
//   QfRegisterStringTable(module, kQuillformStrings, kQuillformStringCount);
#pragma once

#include "platform/resource_registry.h"

// Sorted by ID.
extern const QF_STRING_RESOURCE kQuillformStrings[];
extern const UINT kQuillformStringCount;

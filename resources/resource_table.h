// The component's resources, compiled from resources/quillform.rc: its string
// table and its binary resources. The module registers them for its own handle
// when it is loaded:
//   QfRegisterModuleResources(module, &kQuillformResources);
#pragma once

#include "quillform/module_resources.h"

// Sorted by ID.
extern const QF_STRING_RESOURCE kQuillformStrings[];
extern const UINT kQuillformStringCount;
// Both tables.
extern const QF_MODULE_RESOURCES kQuillformResources;

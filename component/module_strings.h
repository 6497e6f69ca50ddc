// INTERIM: the module's string table, declared as the table generated from
// resources/quillform.rc will declare it; replaced by that declaration.
#pragma once

#include "platform/resource_registry.h"

extern const QF_STRING_RESOURCE kQuillformStrings[];
extern const UINT kQuillformStringCount;

// The module's string table, as the build compiles it into the module.
#pragma once

#include "platform/resource_registry.h"

extern const QF_STRING_RESOURCE kModuleStrings[];
extern const UINT kModuleStringCount;

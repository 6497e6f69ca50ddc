// The resources that modules registered, by module handle: what the string
// and binary resource loaders read.
#pragma once

#include "quillform/module_resources.h"

namespace qf::platform {

struct RegisteredResources {
    const QF_STRING_RESOURCE* strings = nullptr;
    UINT stringCount = 0;
    bool stringsSorted = false;  // by ID, each once: the loader can search
    const QF_BINARY_RESOURCE* binaries = nullptr;
    UINT binaryCount = 0;
};

// What module registered; a null module means the executable. Takes no lock.
bool findModuleResources(HMODULE module, RegisteredResources& found);

}  // namespace qf::platform

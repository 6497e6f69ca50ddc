// The local heap: blocks handed to callers, released with LocalFree.
#include "local_memory.h"

#include <cstdlib>

namespace qf::platform {

HLOCAL localAlloc(std::size_t size) noexcept {
    return std::malloc(size ? size : 1);
}

}  // namespace qf::platform

HLOCAL LocalFree(HLOCAL hMem) {
    std::free(hMem);
    return nullptr;
}

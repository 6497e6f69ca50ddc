// Task memory: the allocator that COM hands out strings and arrays with, so
// that whoever receives them can free them with CoTaskMemFree.
#include <cstdlib>

#include "quillform/objbase.h"

LPVOID CoTaskMemAlloc(SIZE_T cb) {
    // A zero-byte request still gets its own block, as recorded.
    return std::malloc(cb ? cb : 1);
}

LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb) {
    if (!cb) {
        // Reallocating to nothing frees the block, as recorded.
        std::free(pv);
        return nullptr;
    }
    return std::realloc(pv, cb);
}

void CoTaskMemFree(LPVOID pv) {
    std::free(pv);
}

#include "errors/pointer_checks.h"

#include <cstring>

#include "errors/win32_error.h"
#include "quillform/win32.h"

namespace qf {

void checkReadable(const void* p, std::size_t n) {
    if (!p || IsBadReadPtr(p, n)) throw bad_pointer();
}

void checkWritable(void* p, std::size_t n) {
    if (!p || IsBadWritePtr(p, n)) throw bad_pointer();
    std::memset(p, 0, n);
}

void checkOutVariant(VARIANT* result) {
    checkReadable(result, sizeof(VARIANT));
    // VariantInit writes it: memory the caller can read but not write is
    // refused like unreadable memory instead of faulting in the write.
    if (IsBadWritePtr(result, sizeof(VARIANT))) throw bad_pointer();
    VariantInit(result);
}

}  // namespace qf

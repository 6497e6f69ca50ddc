#include "errors/pointer_checks.h"

#include <cstring>

#include "errors/win32_error.h"
#include "quillform/win32.h"

void CheckReadable(const void* p, std::size_t n) {
    if (!p || IsBadReadPtr(p, n)) throw bad_pointer();
}

void CheckWritable(void* p, std::size_t n) {
    if (!p || IsBadWritePtr(p, n)) throw bad_pointer();
    std::memset(p, 0, n);
}

void CheckOutVariant(VARIANT* result) {
    CheckReadable(result, sizeof(VARIANT));
    VariantInit(result);
}

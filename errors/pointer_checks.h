// Checks of the caller's pointer arguments; a refused pointer raises bad_pointer.
#pragma once

#include <cstddef>

#include "quillform/oleauto.h"

namespace qf {

// p is not null and its n bytes are readable.
void checkReadable(const void* p, std::size_t n);
// p is not null and its n bytes are writable; they are then set to zero (a null
// reference for a pointer-sized slot, 0 for a VARIANT_BOOL), before anything else.
void checkWritable(void* p, std::size_t n);

// An out VARIANT: it must be readable and writable, then VariantInit makes it
// VT_EMPTY without releasing what it held (it may arrive uninitialised).
void checkOutVariant(VARIANT* result);

// The sizes the members check.
inline constexpr std::size_t interfaceBytes = sizeof(void*);   // an interface or BSTR slot
inline constexpr std::size_t bstrTextBytes = sizeof(OLECHAR);  // a BSTR argument's first character
inline constexpr std::size_t variantBoolBytes = sizeof(VARIANT_BOOL);

}  // namespace qf

// Blocks that callers release with LocalFree (FormatMessageA's allocated buffer).
#pragma once

#include <cstddef>

#include "quillform/win32.h"

namespace qf::platform {

// A block of at least size bytes for LocalFree, or null when memory runs out.
HLOCAL localAlloc(std::size_t size) noexcept;

}  // namespace qf::platform

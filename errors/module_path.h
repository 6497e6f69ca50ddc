// The full path of a module as the platform's wide-character functions take
// it; one file per system holds how it is found and how its folders are
// separated.
#pragma once

#include <string>

#include "quillform/win32.h"

namespace qf {

// The module's full path, or empty with the platform's failure in hr.
std::basic_string<OLECHAR> modulePath(HMODULE module, HRESULT& hr);
// The characters that end a folder's name in such a path.
extern const OLECHAR pathSeparators[];

}  // namespace qf

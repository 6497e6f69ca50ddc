// Text between the command line (UTF-8) and the component (BSTRs of UTF-16).
#pragma once

#include <string>
#include <string_view>

#include "quillform/holders.h"

namespace qf::cli {

// A new BSTR of the UTF-8 text; a malformed sequence becomes U+FFFD.
unique_bstr toBstr(std::string_view utf8);
// The UTF-8 text of a BSTR (a null BSTR is empty).
std::string fromBstr(BSTR text);

}  // namespace qf::cli

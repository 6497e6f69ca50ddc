// The names and hints of the HRESULTs a client of the component meets.
#pragma once

#include <string_view>

#include "quillform/wtypes.h"

namespace qf::cli {

struct HresultInfo {
    HRESULT hresult;
    std::string_view name;
    std::string_view hint;  // empty: nothing useful to add
};

// The table's row for hr, or null.
const HresultInfo* findHresult(HRESULT hr);

}  // namespace qf::cli

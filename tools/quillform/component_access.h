// Creating the formatted I/O object: by its ProgID through the COM runtime
// when the registry has it, otherwise from the module that lies next to this
// program (installed: ../lib/quillform/Quillform.so; or in the build tree).
#pragma once

#include "quillform/formattedio.h"
#include "quillform/holders.h"

namespace qf::cli {

inline constexpr char16_t progId[] = u"Instr.Quillform";

// A new object; throws instrument_failure when it cannot be made.
com_ptr<FormattedIO> createFormattedIO();

}  // namespace qf::cli

// The type-library compiler: one IDL source with one library block becomes the
// binary type description of platform/typelib_format.h.
//
// The dialect is the common one that the platform's IDL compilers share:
// import of the system IDL files and of other IDL files (read for their
// declarations; their types are used through importlib), a library with
// importlib, enumerations,
// IUnknown-based interfaces, coclasses, and the usual attributes. Anything
// outside it is refused with the line where it stands (IdlError).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "idl/idl_lexer.h"
#include "typelib_format.h"

namespace qf::idl {

// Finds the bytes of an imported library or IDL file by its file name
// ("instrcom.tlb", "instrcom.idl"), or nothing when it is not there.
using ImportLoader = std::function<std::optional<std::vector<std::uint8_t>>(const std::string&)>;

// An ImportLoader that looks in each directory in turn.
ImportLoader SearchDirectories(std::vector<std::filesystem::path> directories);

typelib::Library Compile(std::string_view source, const ImportLoader& imports);

}  // namespace qf::idl

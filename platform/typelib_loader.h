// How the type library functions find a library's bytes: files, module
// resources and the imports of a loaded library.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "quillform/oaidl.h"
#include "typelib_objects.h"

namespace qf::platform {

// The highest "TYPELIB" resource number looked at for a module's imports.
inline constexpr unsigned kMaxModuleTypeLibs = 8;

// A file of the binary description, a module (its resource 1) or "module\N".
HRESULT LoadTypeLibFromPath(const std::string& path, ITypeLib** out) noexcept;

// The library that an import of the library at origin names: registered, in
// the importer's module, or the file of the import's name beside the importer.
HRESULT LoadImportedTypeLib(const typelib::Import& import, const TypeLibOrigin& origin,
                            ITypeLib** out) noexcept;

// The bytes of the module's "TYPELIB" resource number, or nothing.
std::optional<std::vector<std::uint8_t>> ModuleTypeLibResource(const std::string& module_path,
                                                               unsigned number);

}  // namespace qf::platform

// The "TYPELIB" resources of a module file.
#include "typelib_loader.h"

namespace qf::platform {

// Modules do not yet hand their binary resources to the platform, so no
// module has a type library resource.
std::optional<std::vector<std::uint8_t>> ModuleTypeLibResource(const std::string&, unsigned) {
    return std::nullopt;
}

}  // namespace qf::platform

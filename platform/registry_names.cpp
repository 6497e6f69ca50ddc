// The names the registry keeps.
#include "registry_names.h"

#include "utf8_text.h"

namespace qf::platform {

std::optional<std::string> storableName(std::u16string_view name, std::size_t limit) {
    if (name.size() > limit || name.find_first_of(std::u16string_view(u"\r\n", 2)) != name.npos)
        return std::nullopt;
    return utf8FromUtf16(name);
}

}  // namespace qf::platform

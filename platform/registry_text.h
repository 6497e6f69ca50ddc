// A registry layer as text in the registry-export format:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CLASSES_ROOT\Instr.Quillform]
//   @="488.2-Style Formatted I/O Class"
//   "Name"="text with \\ and \" escaped"
//   "Count"=dword:0000002a
//   "Bytes"=hex:00,ff
//   "Other"=hex(2):41,00,00,00
//
// Each key is a section; a section's parents exist with it. A string value
// ("...") is REG_SZ data of UTF-16 text and one terminating NUL; any other
// data, and strings holding NULs or line breaks, are written as hex, with
// hex(<type>) for types other than REG_BINARY. Lines starting with ';' are
// comments; a hex list may go on over lines ending in '\'.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "registry_tree.h"

namespace qf::platform {

// Text that is not a registry layer: what is wrong, and on which line (1 for
// the first).
class RegistryTextError : public std::runtime_error {
  public:
    RegistryTextError(int line, const std::string& what) : std::runtime_error(what), line_(line) {}
    int line() const noexcept { return line_; }

  private:
    int line_;
};

inline constexpr std::string_view kRegistryTextHeader = "Windows Registry Editor Version 5.00";
inline constexpr std::string_view kRegistryTextRoot = "HKEY_CLASSES_ROOT";

RegistryKey parseRegistryText(std::string_view text);
std::string formatRegistryText(const RegistryKey& root);

}  // namespace qf::platform

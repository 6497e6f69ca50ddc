// A registration script read into a tree of keys, ready to be run. Reading it
// whole first is what lets a script that cannot be read change nothing.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "quillform/winreg.h"

#if defined(_WIN32)
// The registry's account of its last failure beyond its status: the platform's
// registry gives none (registry_problem_windows.cpp).
extern "C" const char* QfRegistryProblem();
#endif

namespace qf::platform {

// Text that is not a registration script: what is wrong and on which line.
class ScriptError : public std::runtime_error {
  public:
    ScriptError(int line, const std::string& what)
        : std::runtime_error("line " + std::to_string(line) + ": " + what) {}
};

struct ScriptValue {
    std::u16string name;  // empty for a key's default value
    DWORD type = REG_SZ;
    std::vector<BYTE> data;
};

enum class KeyRule { Plain, NoRemove, ForceRemove, Delete };

struct ScriptKey {
    KeyRule rule = KeyRule::Plain;
    std::u16string name;
    std::vector<ScriptValue> values;  // the default value first, if any
    std::vector<ScriptKey> subkeys;
};

struct ScriptRoot {
    HKEY root = nullptr;
    std::vector<ScriptKey> keys;
};

// Replacements by name, compared without regard to ASCII case.
using ScriptReplacements = std::map<std::string, std::u16string>;

std::vector<ScriptRoot> parseRegistrationScript(std::u16string_view script,
                                                const ScriptReplacements& replacements);

}  // namespace qf::platform

// One layer of the registry in memory: a tree of keys, each with named values.
// Names are UTF-8 and compare without regard to ASCII case; each keeps the
// spelling it was created with.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quillform/winreg.h"

namespace qf::platform {

// The name a key or value is found under.
std::string foldedName(std::string_view name);

struct RegistryValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    bool operator==(const RegistryValue&) const = default;
};

struct NamedValue {
    std::string name;  // "" is the key's default value
    RegistryValue value;
};

// A key's path below the layer's root, one name per level.
using KeyPath = std::vector<std::string>;

struct RegistryKey {
    std::string name;
    std::map<std::string, NamedValue> values;                    // by folded name
    std::map<std::string, std::unique_ptr<RegistryKey>> subkeys;  // by folded name

    RegistryKey* find(const KeyPath& path);
    const RegistryKey* find(const KeyPath& path) const;
    // The key at path, created with its parents where missing; created tells
    // whether the key itself was new.
    RegistryKey& create(const KeyPath& path, bool& created);
    // Removes the key at path with everything below it; false if it is absent.
    bool erase(const KeyPath& path);

    const NamedValue* value(std::string_view name) const;
    void setValue(std::string_view name, RegistryValue value);
    bool eraseValue(std::string_view name);
};

}  // namespace qf::platform

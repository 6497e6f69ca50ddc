// The in-memory tree of one registry layer.
#include "registry_tree.h"

#include <utility>

namespace qf::platform {

std::string foldedName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

RegistryKey* RegistryKey::find(const KeyPath& path) {
    return const_cast<RegistryKey*>(std::as_const(*this).find(path));
}

const RegistryKey* RegistryKey::find(const KeyPath& path) const {
    const RegistryKey* key = this;
    for (const std::string& name : path) {
        const auto it = key->subkeys.find(foldedName(name));
        if (it == key->subkeys.end()) return nullptr;
        key = it->second.get();
    }
    return key;
}

RegistryKey& RegistryKey::create(const KeyPath& path, bool& created) {
    created = false;
    RegistryKey* key = this;
    for (const std::string& name : path) {
        auto& slot = key->subkeys[foldedName(name)];
        created = !slot;
        if (created) {
            slot = std::make_unique<RegistryKey>();
            slot->name = name;
        }
        key = slot.get();
    }
    return *key;
}

bool RegistryKey::erase(const KeyPath& path) {
    if (path.empty()) return false;
    RegistryKey* parent = find(KeyPath(path.begin(), path.end() - 1));
    return parent && parent->subkeys.erase(foldedName(path.back())) > 0;
}

const NamedValue* RegistryKey::value(std::string_view name) const {
    const auto it = values.find(foldedName(name));
    return it == values.end() ? nullptr : &it->second;
}

void RegistryKey::setValue(std::string_view name, RegistryValue value) {
    auto [it, added] = values.try_emplace(foldedName(name), NamedValue{std::string(name), {}});
    it->second.value = std::move(value);
}

bool RegistryKey::eraseValue(std::string_view name) {
    return values.erase(foldedName(name)) > 0;
}

}  // namespace qf::platform

// Arbitrary bytes as a registry layer's file. The reader either refuses them
// with an error that names a line of the text, or gives a tree that writes
// back to a file which reads as the same tree and writes back to the same
// bytes again. Anything else (a crash, a sanitizer report, an error naming a
// line the text does not have, a round trip that changes a key) aborts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/registry_text.h"

namespace {

using qf::platform::RegistryKey;

[[noreturn]] void failure(const char* what) {
    std::fprintf(stderr, "registry file: %s\n", what);
    std::abort();
}

// The same names as spelled, the same values, the same keys below.
bool sameTree(const RegistryKey& a, const RegistryKey& b) {
    if (a.name != b.name || a.values.size() != b.values.size() ||
        a.subkeys.size() != b.subkeys.size())
        return false;
    for (const auto& [folded, named] : a.values) {
        const auto it = b.values.find(folded);
        if (it == b.values.end() || it->second.name != named.name ||
            !(it->second.value == named.value))
            return false;
    }
    for (const auto& [folded, key] : a.subkeys) {
        const auto it = b.subkeys.find(folded);
        if (it == b.subkeys.end() || !sameTree(*key, *it->second)) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    RegistryKey first;
    try {
        first = qf::platform::parseRegistryText(text);
    } catch (const qf::platform::RegistryTextError& e) {
        const auto lines = 1 + std::count(text.begin(), text.end(), '\n');
        if (e.line() < 1 || e.line() > lines) failure("the error names a line the text does not have");
        if (std::string_view(e.what()).empty()) failure("the error says nothing");
        return 0;
    }
    const std::string written = qf::platform::formatRegistryText(first);
    RegistryKey second;
    try {
        second = qf::platform::parseRegistryText(written);
    } catch (const qf::platform::RegistryTextError&) {
        failure("the written file cannot be read back");
    }
    if (!sameTree(first, second)) failure("the written file reads as another tree");
    if (qf::platform::formatRegistryText(second) != written)
        failure("the file read back writes other bytes");
    return 0;
}

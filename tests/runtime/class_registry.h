// A fixture with a registry of the test's own (support/temporary_registry.h)
// and helpers that write classes and ProgIDs under HKEY_CLASSES_ROOT.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "quillform/objbase.h"
#include "quillform/winreg.h"
#include "tests/support/data_path.h"
#include "tests/support/temporary_registry.h"

namespace qf::test {

// UTF-16 of an ASCII path.
inline std::u16string widen(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

class ClassRegistry : public ::testing::Test {
  protected:
    // Creates HKEY_CLASSES_ROOT\key and sets its value `name` (the default
    // value for an empty name).
    static void setValue(const std::u16string& key, const std::u16string& name,
                         const std::u16string& data) {
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        const auto bytes = static_cast<DWORD>((data.size() + 1) * sizeof(char16_t));
        EXPECT_EQ(RegSetValueExW(k, name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(data.c_str()), bytes),
                  ERROR_SUCCESS);
        RegCloseKey(k);
    }
    static void setDefault(const std::u16string& key, const std::u16string& data) {
        setValue(key, u"", data);
    }
    static void createKey(const std::u16string& key) {
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(k);
    }
    static void deleteTree(const std::u16string& key) {
        EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str()), ERROR_SUCCESS);
    }
    // "CLSID\{XXXXXXXX-...}"
    static std::u16string classKey(REFCLSID clsid) {
        OLECHAR text[39];
        StringFromGUID2(clsid, text, 39);
        return u"CLSID\\" + std::u16string(text);
    }
    // The keys registration writes for the component, with the built module.
    static void registerComponent() {
        const std::u16string clsid = u"{db8cbf1d-d6d3-11d4-aa51-00a024ee30bd}";
        setDefault(u"Instr.Quillform.1\\CLSID", clsid);
        setDefault(u"Instr.Quillform\\CLSID", clsid);
        setDefault(u"Instr.Quillform\\CurVer", u"Instr.Quillform.1");
        setDefault(u"CLSID\\" + clsid + u"\\InprocServer32", widen(modulePath()));
        setValue(u"CLSID\\" + clsid + u"\\InprocServer32", u"ThreadingModel", u"Both");
    }
    static bool moduleLoaded(const std::string& path = modulePath()) {
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle) dlclose(handle);
        return handle != nullptr;
    }
    // A file in the registry's temporary directory.
    std::string path(const std::string& name) const { return registry_.directory() + "/" + name; }

  private:
    TemporaryRegistry registry_;
};

}  // namespace qf::test

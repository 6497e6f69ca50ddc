// Arbitrary registration scripts, registered twice and then unregistered
// twice against a registry of the target's own. Each run either fails
// clearly (an error object saying why) and leaves both registry files as
// they were, or succeeds; a second run of a successful one succeeds too, and
// a second registration leaves the same keys. Anything else aborts.
//
// The input: a first byte 0xFF makes the rest UTF-16LE code units (lone
// surrogates, NULs and all); otherwise the input is the script as UTF-8, and
// input that is not UTF-8 is skipped.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "platform/utf8_text.h"
#include "quillform/holders.h"
#include "quillform/oaidl.h"
#include "quillform/server_registration.h"
#include "tests/support/temporary_registry.h"

namespace {

using qf::test::TemporaryRegistry;

// The layers each input starts from: keys a script may replace, remove or
// keep, in both layers of the merged view.
constexpr std::string_view kUserLayer =
    "Windows Registry Editor Version 5.00\n\n"
    "[HKEY_CLASSES_ROOT\\CLSID\\{db8cbf1d-d6d3-11d4-aa51-00a024ee30bd}\\InprocServer32]\n"
    "@=\"/old/Quillform.so\"\n"
    "\"ThreadingModel\"=\"Both\"\n"
    "[HKEY_CLASSES_ROOT\\Instr.Quillform]\n"
    "@=\"488.2-Style Formatted I/O Class\"\n";
constexpr std::string_view kMachineLayer =
    "Windows Registry Editor Version 5.00\n\n"
    "[HKEY_CLASSES_ROOT\\CLSID\\{00000000-0000-0000-0000-000000000001}]\n"
    "@=\"Another class\"\n"
    "[HKEY_CLASSES_ROOT\\Instr.Quillform\\CurVer]\n"
    "@=\"Instr.Quillform.1\"\n";

const QF_REGMAP_ENTRY kReplacements[] = {
    {u"MODULE", u"/opt/quillform/lib/Quillform.so"},
    {u"CLSID", u"{db8cbf1d-d6d3-11d4-aa51-00a024ee30bd}"},
    // Replacement texts are data: one that breaks a line must never reach a file.
    {u"TWOLINES", u"first\nsecond"},
    {nullptr, nullptr},
};

[[noreturn]] void failure(const char* what) {
    std::fprintf(stderr, "registration script: %s\n", what);
    std::abort();
}

// Fsync on every change makes a registry on disk slow to fuzz; memory-backed
// files keep the same code paths.
TemporaryRegistry& registry() {
    static TemporaryRegistry* instance = [] {
        struct stat shm {};
        if (!std::getenv("TMPDIR") && stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode))
            setenv("TMPDIR", "/dev/shm", 1);
        return new TemporaryRegistry;
    }();
    return *instance;
}

using Layers = std::pair<std::string, std::string>;

Layers layers() {
    return {TemporaryRegistry::read(registry().userFile()),
            TemporaryRegistry::read(registry().machineFile())};
}

// One run; a failure must leave the layers as they were and say why.
HRESULT run(const std::u16string& script, BOOL bRegister) {
    const Layers before = layers();
    const HRESULT hr = QfRunRegistrationScript(script.c_str(), bRegister, kReplacements);
    qf::com_ptr<IErrorInfo> info;
    const bool described = GetErrorInfo(0, info.put()) == S_OK && info;
    if (SUCCEEDED(hr)) return hr;
    if (layers() != before) failure("a failed run changed the registry");
    if (hr == DISP_E_EXCEPTION) {
        qf::unique_bstr description;
        if (!described || info->GetDescription(description.put()) != S_OK ||
            std::u16string_view(description.get()).find(u"line ") == std::u16string_view::npos)
            failure("a script that cannot be read fails without naming the line");
    }
    return hr;
}

// A run that succeeds, run again: it succeeds too and, when registering,
// leaves the same keys. (Unregistering a script that names one key twice
// under different rules depends on what the first run left, so only its
// success is asked.)
void runTwice(const std::u16string& script, BOOL bRegister) {
    if (FAILED(run(script, bRegister))) return;
    const Layers once = layers();
    if (FAILED(run(script, bRegister))) failure("a second run failed where the first succeeded");
    if (bRegister && layers() != once) failure("a second run changed the keys of the first");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string script;
    if (size > 0 && data[0] == 0xFF) {
        for (std::size_t i = 1; i + 1 < size; i += 2)
            script += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    } else {
        auto text = qf::platform::utf16FromUtf8(
            std::string_view(reinterpret_cast<const char*>(data), size));
        if (!text) return 0;
        script = std::move(*text);
    }
    // The script ends at its first NUL, as the text a caller passes does.
    script.resize(std::u16string_view(script.c_str()).size());

    TemporaryRegistry::write(registry().userFile(), std::string(kUserLayer));
    TemporaryRegistry::write(registry().machineFile(), std::string(kMachineLayer));
    runTwice(script, TRUE);
    runTwice(script, FALSE);
    return 0;
}

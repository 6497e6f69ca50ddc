// Registration scripts: a table of scripts registered and unregistered, with
// the registry file after each, and scripts that cannot be read, which fail
// clearly and change nothing.
#include <gtest/gtest.h>

#include <string>

#include "quillform/module_resources.h"
#include "quillform/server_registration.h"
#include "quillform/winreg.h"
#include "tests/support/com_client.h"
#include "tests/support/temporary_registry.h"

namespace {

using qf::test::TemporaryRegistry;

// Each expected file text begins with this line, since whole files are compared, character by
// character.
constexpr const char* kHeader = "Windows Registry Editor Version 5.00\n";

// With no sections the result is the header alone, which is what a registry file holds once its
// last key is gone.
std::string file(const std::string& sections) {
    return kHeader + sections;
}

// The description of the thread's error object, taken from it.
std::string errorDescription() {
    // Taking the object also clears the way for the next check, which then sees only a new error.
    // The placeholder makes a missing object differ from one with an empty description.
    const qf::test::ThreadError error = qf::test::TakeThreadError();
    return error.present ? error.description : "<no error object>";
}

// The null pair ends the list. The values are chosen for edge cases: the apostrophe in
// "Thing's.so" must not end a quoted text it is inserted into, and the line break in Lines must be
// caught when it lands in a key's name. "Name" is used as %name% in the table, so case does not
// matter.
const QF_REGMAP_ENTRY kReplacements[] = {{u"MODULE", u"/opt/x/Thing's.so"}, {u"Name", u"Word"}, {u"Lines", u"a\nb"}, {nullptr, nullptr}};

// One script with the complete file expected at each stage, so an unwanted extra key or value
// fails as surely as a missing one.
struct ScriptCase {
    const char* what;
    const char16_t* script;
    std::string before;      // the user layer before registering; "" for none
    std::string registered;  // after registering
    std::string unregistered;
};

// Together the rows fix what unregistering leaves. A NoRemove key stays but loses the values the
// script names. A plain key goes with all its values, even those of others, unless a subkey the
// script does not name still lives below it. A deleted key is not brought back. The expected text
// follows the file's order, not the script's: Bytes stands before Hex although the script sets Hex
// first. Numbers are stored as eight hex digits, so d '42' becomes 0000002a.
const ScriptCase kScripts[] = {
    {"a key with its default value and a named value", u"HKCR { A = s 'a' { val V = s 'v' } }", "",
     file("\n[HKEY_CLASSES_ROOT\\A]\n@=\"a\"\n\"V\"=\"v\"\n"), file("")},
    {"NoRemove keeps its key and takes its subkeys",
     u"HKCR\n{\n\tNoRemove CLSID\n\t{\n\t\tMine = s 'm'\n\t}\n}\n", "",
     file("\n[HKEY_CLASSES_ROOT\\CLSID]\n\n[HKEY_CLASSES_ROOT\\CLSID\\Mine]\n@=\"m\"\n"),
     file("\n[HKEY_CLASSES_ROOT\\CLSID]\n")},
    {"ForceRemove replaces a stale key with everything below it",
     u"HKCR { ForceRemove K = s 'new' { Sub = s 's' } }",
     file("\n[HKEY_CLASSES_ROOT\\K]\n@=\"old\"\n\"Stale\"=\"x\"\n\n[HKEY_CLASSES_ROOT\\K\\Deep\\Deeper]\n"),
     file("\n[HKEY_CLASSES_ROOT\\K]\n@=\"new\"\n\n[HKEY_CLASSES_ROOT\\K\\Sub]\n@=\"s\"\n"), file("")},
    {"a plain key over stale content keeps what the script does not name",
     u"HKCR { K = s 'new' }", file("\n[HKEY_CLASSES_ROOT\\K]\n@=\"old\"\n\"Other\"=\"x\"\n"),
     file("\n[HKEY_CLASSES_ROOT\\K]\n@=\"new\"\n\"Other\"=\"x\"\n"), file("")},
    {"another's subkey keeps a plain key on unregistering",
     u"HKCR { Shared { Mine = s 'm' } }", file("\n[HKEY_CLASSES_ROOT\\Shared\\Theirs]\n"),
     file("\n[HKEY_CLASSES_ROOT\\Shared]\n\n[HKEY_CLASSES_ROOT\\Shared\\Mine]\n@=\"m\"\n\n"
          "[HKEY_CLASSES_ROOT\\Shared\\Theirs]\n"),
     file("\n[HKEY_CLASSES_ROOT\\Shared]\n\n[HKEY_CLASSES_ROOT\\Shared\\Theirs]\n")},
    {"unregistering removes the named values of a kept key",
     u"HKCR { NoRemove K { val Mine = s 'm' } }", file("\n[HKEY_CLASSES_ROOT\\K]\n\"Theirs\"=\"t\"\n"),
     file("\n[HKEY_CLASSES_ROOT\\K]\n\"Mine\"=\"m\"\n\"Theirs\"=\"t\"\n"),
     file("\n[HKEY_CLASSES_ROOT\\K]\n\"Theirs\"=\"t\"\n")},
    {"Delete removes a key when registering and leaves it alone when unregistering",
     u"HKCR { Delete Old Keep = s 'k' }", file("\n[HKEY_CLASSES_ROOT\\Old\\Below]\n"),
     file("\n[HKEY_CLASSES_ROOT\\Keep]\n@=\"k\"\n"), file("")},
    {"d, b and quoted names, '' inside quotes",
     u"HKCR { 'A Key' { val 'A Value' = d '42' val Hex = d 0x10 val Bytes = b '00fF10' val Q = s 'it''s' } }",
     "",
     file("\n[HKEY_CLASSES_ROOT\\A Key]\n\"A Value\"=dword:0000002a\n\"Bytes\"=hex:00,ff,10\n"
          "\"Hex\"=dword:00000010\n\"Q\"=\"it's\"\n"),
     file("")},
    {"replacements in names and values, %% and any case of names and keywords",
     u"hkey_classes_root { noremove %name% { InprocServer32 = s '%MODULE%' { VAL ThreadingModel = S '100%%' } } }",
     "",
     file("\n[HKEY_CLASSES_ROOT\\Word]\n\n[HKEY_CLASSES_ROOT\\Word\\InprocServer32]\n@=\"/opt/x/Thing's.so\"\n"
          "\"ThreadingModel\"=\"100%\"\n"),
     file("\n[HKEY_CLASSES_ROOT\\Word]\n")},
    {"a missing key is no failure when unregistering", u"HKCR { ForceRemove A NoRemove B { C } }", "",
     file("\n[HKEY_CLASSES_ROOT\\A]\n\n[HKEY_CLASSES_ROOT\\B]\n\n[HKEY_CLASSES_ROOT\\B\\C]\n"),
     file("\n[HKEY_CLASSES_ROOT\\B]\n")},
    {"an empty script", u"  \n", file("\n[HKEY_CLASSES_ROOT\\A]\n"), file("\n[HKEY_CLASSES_ROOT\\A]\n"),
     file("\n[HKEY_CLASSES_ROOT\\A]\n")},
};

TEST(RegistrationScript, RegistersAndUnregistersEachScriptOfTheTable) {
    for (const ScriptCase& c : kScripts) {
        SCOPED_TRACE(c.what);
        // A new registry for each row, so no row sees the keys of the one before.
        TemporaryRegistry registry;
        if (!c.before.empty()) TemporaryRegistry::write(registry.userFile(), c.before);
        // Each step works on the file left by the last one, so a failed call ends the test instead
        // of producing misleading differences. The error object's description is added to the
        // failure message.
        ASSERT_EQ(QfRunRegistrationScript(c.script, TRUE, kReplacements), S_OK) << errorDescription();
        EXPECT_EQ(TemporaryRegistry::read(registry.userFile()), c.registered);
        // Registering twice is registering once.
        ASSERT_EQ(QfRunRegistrationScript(c.script, TRUE, kReplacements), S_OK) << errorDescription();
        EXPECT_EQ(TemporaryRegistry::read(registry.userFile()), c.registered);
        // Runs the same script the other way: the flag alone decides between registering and
        // unregistering.
        ASSERT_EQ(QfRunRegistrationScript(c.script, FALSE, kReplacements), S_OK) << errorDescription();
        EXPECT_EQ(TemporaryRegistry::read(registry.userFile()), c.unregistered);
    }
}

// A script with one mistake and the exact end of the message it must give, line number included.
struct BadScript {
    const char* what;
    const char16_t* script;
    const char* description;  // of the error object
};

const BadScript kBadScripts[] = {
    {"unknown root", u"HKXX { A }", "line 1: expected the root key HKCR, found 'HKXX'"},
    {"a root of no class", u"HKLM { A }", "line 1: expected the root key HKCR, found 'HKLM'"},
    {"no block after the root", u"HKCR A", "line 1: expected '{', found 'A'"},
    {"block not closed", u"HKCR {\n A = s 'a' {\n }\n", "line 3: the script ends before its closing '}'"},
    {"quote not closed", u"HKCR {\n A = s 'a }", "line 2: a text in quotes is not closed"},
    {"unknown type", u"HKCR { A = x 'a' }", "line 1: expected a value's type (s, d or b), found 'x'"},
    {"string without quotes", u"HKCR { A = s a }", "line 1: a string value is written in single quotes"},
    {"d that is no number", u"HKCR { A = d 'ten' }", "line 1: a d value is a 32-bit number, not 'ten'"},
    {"d too large", u"HKCR { A = d 4294967296 }", "line 1: a d value is a 32-bit number, not '4294967296'"},
    {"b of odd length", u"HKCR { A = b '123' }", "line 1: a b value is pairs of hex digits in single quotes"},
    {"b not hex", u"HKCR { A = b 'zz' }", "line 1: a b value is pairs of hex digits in single quotes"},
    {"unknown replacement", u"HKCR {\n\n A = s '%NOPE%' }", "line 3: nothing replaces %NOPE%"},
    {"replacement not closed", u"HKCR { A = s '50%' }", "line 1: a '%' without its closing '%'"},
    {"value outside a key", u"HKCR { val A = s 'a' }", "line 1: values belong inside a key's block"},
    {"value without a name", u"HKCR { A { val = s 'a' } }", "line 1: expected '=', found 's'"},
    {"a name that is '='", u"HKCR { = s 'a' }", "line 1: expected a name, found '='"},
    {"a path for a name", u"HKCR { A\\B }", "line 1: a key's name holds no '\\'"},
    {"quote inside a word", u"HKCR { A'b' }", "line 1: a quote inside the word 'A'"},
    {"text glued to a quote", u"HKCR { A = s 'a'} }", "line 1: expected white space after the text in quotes"},
    {"script ends after a rule", u"HKCR { ForceRemove", "line 1: the script ends where a key's name belongs"},
    // Names the registry would refuse fail before the keys ahead of them are written.
    {"key name too long", u"HKCR { Ok\n Long { NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN } }",
     "line 2: a key's name has more than 255 characters, a line break or a broken character: 'NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN'"},
    {"key name across lines", u"HKCR { Ok\n 'two\nlines' }",
     "line 2: a key's name has more than 255 characters, a line break or a broken character: 'two\nlines'"},
    {"key name with a lone surrogate", u"HKCR { Ok\n A\xD800 }",
     "line 2: a key's name has more than 255 characters, a line break or a broken character: '?'"},
    {"key name replaced across lines", u"HKCR { Ok\n %Lines% }",
     "line 2: a key's name has more than 255 characters, a line break or a broken character: 'a\nb'"},
    {"value name across lines", u"HKCR { Ok { val 'a\rb' = s 'x' } }",
     "line 1: a value's name has more than 16383 characters, a line break or a broken character: 'a\rb'"},
    {"error after good keys", u"HKCR { Good = s 'g' }\nHKCR { Bad = s 'b' ", "line 2: the script ends before its closing '}'"},
};

TEST(RegistrationScript, AScriptThatCannotBeReadFailsClearlyAndChangesNothing) {
    // The registry starts with a key in it, so a script that removed something would be noticed as
    // well as one that added something.
    const std::string before = file("\n[HKEY_CLASSES_ROOT\\A]\n@=\"kept\"\n");
    for (const BadScript& bad : kBadScripts) {
        SCOPED_TRACE(bad.what);
        TemporaryRegistry registry;
        TemporaryRegistry::write(registry.userFile(), before);
        // Unregistering must read the script as strictly as registering does, with the same
        // message and no change to the file.
        for (const BOOL doRegister : {TRUE, FALSE}) {
            // This status tells the caller that the cause is described in the thread's error
            // object.
            EXPECT_EQ(QfRunRegistrationScript(bad.script, doRegister, kReplacements), DISP_E_EXCEPTION);
            EXPECT_EQ(errorDescription(),
                      std::string("The registration script cannot be read: ") + bad.description);
            EXPECT_EQ(TemporaryRegistry::read(registry.userFile()), before);
        }
    }
}

TEST(RegistrationScript, ARegistryFailureStopsTheScriptWithItsStatusAndProblem) {
    TemporaryRegistry registry;
    // The second line lacks its closing ']', and the expected message names that line of the
    // registry file. The script itself is correct, so the failure can come only from the registry.
    const std::string torn = "Windows Registry Editor Version 5.00\n[HKEY_CLASSES_ROOT\\A\n";
    TemporaryRegistry::write(registry.userFile(), torn);
    EXPECT_EQ(QfRunRegistrationScript(u"HKCR { B = s 'b' }", TRUE, nullptr), HRESULT_FROM_WIN32(ERROR_BADDB));
    EXPECT_EQ(errorDescription(), registry.userFile() + ":2: a [key] section without its closing ']'");
    // A file that could not be read must be left as it was, not overwritten with the new key.
    EXPECT_EQ(TemporaryRegistry::read(registry.userFile()), torn);
    EXPECT_EQ(QfRunRegistrationScript(nullptr, TRUE, nullptr), E_INVALIDARG);

    // A key name longer than the registry allows is refused while the script
    // is read, before anything is written, with an error object of its own
    // in place of an older one.
    TemporaryRegistry::write(registry.userFile(), "Windows Registry Editor Version 5.00\n");
    // 256 characters is one more than a key's name may have.
    const std::u16string script = u"HKCR { " + std::u16string(256, u'k') + u" }";
    // An older error is planted first. If the failing call set none of its own, the marker would
    // still be there and the comparison below would find it.
    qf::test::SetMarkerError();
    EXPECT_EQ(QfRunRegistrationScript(script.c_str(), TRUE, nullptr), DISP_E_EXCEPTION);
    EXPECT_NE(qf::test::TakeThreadError().description, qf::test::kMarkerDescription);
    EXPECT_EQ(TemporaryRegistry::read(registry.userFile()), "Windows Registry Editor Version 5.00\n");
}

TEST(RegistrationScript, AModuleWithoutTheScriptResourceGetsTheLoadersError) {
    TemporaryRegistry registry;
    // Its address serves as a module handle that belongs to no other module. Being static, it
    // stays valid for the whole test.
    static char anchor;
    const auto module = reinterpret_cast<HMODULE>(&anchor);
    qf::test::SetMarkerError();
    // Nothing is registered for this handle yet, which gives a different error from a missing id:
    // once the resources are registered below, the same id 101 is reported as a name not found.
    EXPECT_EQ(QfUpdateRegistryFromResource(module, 101, TRUE, nullptr),
              HRESULT_FROM_WIN32(ERROR_RESOURCE_DATA_NOT_FOUND));
    // No older error object passes for the cause.
    EXPECT_FALSE(qf::test::TakeThreadError().present);
    // The script is stored as single bytes, not as UTF-16. The size given below is one less than
    // the array's, so the literal's NUL is not part of the resource.
    const BYTE script[] = "HKCR { FromResource = s '%MODULE%' }";
    const QF_BINARY_RESOURCE binaries[] = {{"REGISTRY", 7, script, sizeof script - 1}};
    const QF_MODULE_RESOURCES resources{nullptr, 0, binaries, 1};
    ASSERT_TRUE(QfRegisterModuleResources(module, &resources));
    EXPECT_EQ(QfUpdateRegistryFromResource(module, 101, TRUE, nullptr),
              HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND));
    // The fake module is no loaded module, so it has no path for %MODULE%.
    EXPECT_EQ(QfUpdateRegistryFromResource(module, 7, TRUE, nullptr), HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
    // Unless the caller gives it.
    const QF_REGMAP_ENTRY mine[] = {{u"module", u"given"}, {nullptr, nullptr}};
    // The caller's entry supplies %MODULE% in spite of its lower-case name, and the path that
    // could not be found is no longer needed. The file then shows "given" as the value.
    EXPECT_EQ(QfUpdateRegistryFromResource(module, 7, TRUE, mine), S_OK);
    EXPECT_EQ(TemporaryRegistry::read(registry.userFile()),
              file("\n[HKEY_CLASSES_ROOT\\FromResource]\n@=\"given\"\n"));
    // Done before the local tables go out of scope, so no registration for this handle outlives
    // them.
    QfUnregisterModuleResources(module);
}

}  // namespace

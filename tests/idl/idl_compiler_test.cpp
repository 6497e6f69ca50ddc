// The type-library compiler: what a well-formed library becomes, and a clear
// failure naming the line for sources it cannot take.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/idl/idl_compiler.h"
#include "quillform/holders.h"
#include "quillform/oleauto.h"
#include "tests/support/data_path.h"

namespace {

using qf::idl::Compile;
using qf::idl::IdlError;
using qf::idl::ImportLoader;
using qf::typelib::Library;

const ImportLoader kNoImports = [](const std::string&) {
    return std::optional<std::vector<std::uint8_t>>();
};

// A library of one interface whose body is members.
std::string OneInterface(const std::string& members) {
    return "import \"oaidl.idl\";\n"                                                  // 1
           "[uuid(11111111-2222-3333-4444-555555555555), version(2.1)]\n"             // 2
           "library Lib {\n"                                                          // 3
           "  importlib(\"stdole2.tlb\");\n"                                          // 4
           "  [object, uuid(11111111-2222-3333-4444-555555555556), oleautomation]\n"  // 5
           "  interface IThing : IUnknown {\n"                                        // 6
           + members +                                                                // 7...
           "  };\n"
           "};\n";
}

TEST(IdlCompiler, LibraryAttributesAndMemberNumbering) {
    Library lib = Compile(OneInterface("    [propget] HRESULT Size([out, retval] LONG* p);\n"
                                       "    [propput] HRESULT Size([in] LONG v);\n"
                                       "    HRESULT Go([in, defaultvalue(-1)] VARIANT_BOOL now,\n"
                                       "               [in, optional] VARIANT extra);\n"
                                       "    [id(42), hidden] HRESULT Named();\n"),
                          kNoImports);
    EXPECT_EQ(lib.name, "Lib");
    EXPECT_EQ(lib.libid.data1, 0x11111111u);
    EXPECT_EQ(lib.libid.data4[7], 0x55);
    EXPECT_EQ(lib.major, 2);
    EXPECT_EQ(lib.minor, 1);
    ASSERT_EQ(lib.types.size(), 1u);
    const qf::typelib::Type& t = lib.types[0];
    EXPECT_EQ(t.flags, 0x100);        // TYPEFLAG_FOLEAUTOMATION
    EXPECT_EQ(t.vtableBytes, 7 * 8);  // IUnknown's 3 slots and 4 of its own
    ASSERT_EQ(t.funcs.size(), 4u);
    // The accessors of one property share a member number; the next member
    // is numbered by its place, so the number of the second accessor's place
    // goes unused.
    EXPECT_EQ(t.funcs[0].memid, 0x60010000);
    EXPECT_EQ(t.funcs[1].memid, 0x60010000);
    EXPECT_EQ(t.funcs[2].memid, 0x60010002);
    EXPECT_EQ(t.funcs[3].memid, 42);
    EXPECT_EQ(t.funcs[3].flags, 0x40);  // FUNCFLAG_FHIDDEN
    for (std::size_t i = 0; i < t.funcs.size(); ++i) EXPECT_EQ(t.funcs[i].vtableOffset, 24 + 8 * i);
    EXPECT_EQ(t.funcs[0].invkind, 2);
    EXPECT_EQ(t.funcs[1].invkind, 4);
    EXPECT_EQ(t.funcs[0].params[0].flags, 0x2 | 0x8);  // out, retval
    EXPECT_EQ(t.funcs[1].params[0].flags, 0x1);
    const qf::typelib::Param& now = t.funcs[2].params[0];
    EXPECT_EQ(now.flags, 0x1 | 0x10 | 0x20);  // in, optional, has default
    EXPECT_EQ(now.defaultVt, 11);             // VT_BOOL
    EXPECT_EQ(now.defaultValue, -1);
    EXPECT_EQ(t.funcs[2].params[1].flags, 0x1 | 0x10);
}

TEST(IdlCompiler, EnumerationValuesCountOnFromTheLastGiven) {
    Library lib = Compile(
        "[uuid(11111111-2222-3333-4444-555555555555)] library L {\n"
        "  typedef enum Kind { A, B = 0x10, C, D = -3, E } Kind;\n"
        "};\n",
        kNoImports);
    ASSERT_EQ(lib.types.size(), 1u);
    std::vector<std::pair<std::string, std::int32_t>> values;
    for (const auto& c : lib.types[0].consts) values.emplace_back(c.name, c.value);
    EXPECT_EQ(values, (std::vector<std::pair<std::string, std::int32_t>>{
                          {"A", 0}, {"B", 16}, {"C", 17}, {"D", -3}, {"E", -2}}));
}

TEST(IdlCompiler, TheLibrariesOfResourcesEncodeAndDecodeToTheSameDescription) {
    // The build compiled them; decoding what it wrote and encoding again gives
    // the same bytes.
    for (const char* name : {"instrcom.tlb", "quillform.tlb"}) {
        std::optional<std::vector<std::uint8_t>> bytes =
            qf::idl::SearchDirectories({qf::test::typeLibraryPath("")})(name);
        ASSERT_TRUE(bytes) << name;
        std::optional<Library> lib = qf::typelib::Decode(*bytes);
        ASSERT_TRUE(lib) << name;
        EXPECT_EQ(qf::typelib::Encode(*lib), *bytes) << name;
    }
}

// Imports by file name: IDL sources and the libraries compiled from them.
class Files {
  public:
    Files& add(const std::string& name, const std::string& text) {
        files_[name] = std::vector<std::uint8_t>(text.begin(), text.end());
        return *this;
    }
    Files& addLibrary(const std::string& name, const std::string& source) {
        files_[name] = qf::typelib::Encode(Compile(source, loader()));
        return *this;
    }
    ImportLoader loader() const {
        return [this](const std::string& name) -> std::optional<std::vector<std::uint8_t>> {
            auto it = files_.find(name);
            if (it == files_.end()) return std::nullopt;
            return it->second;
        };
    }

  private:
    std::map<std::string, std::vector<std::uint8_t>> files_;
};

const std::string kOtherIdl =
    "import \"oaidl.idl\";\n"                                       // 1
    "[uuid(11111111-2222-3333-4444-000000000000), version(3.0)]\n"  // 2
    "library Other {\n"                                             // 3
    "  importlib(\"stdole2.tlb\");\n"                               // 4
    "  [object, uuid(11111111-2222-3333-4444-000000000001)]\n"      // 5
    "  interface IOther : IUnknown { HRESULT Go(); };\n"            // 6
    "};\n";

// "import" of another IDL file brings its declarations; the types still come
// from the library imported with importlib, and nothing of the file is
// written into this one.
TEST(IdlCompiler, AnImportedIdlFileLendsDeclarationsAndTheLibraryStillReferencesItsTypes) {
    Files files;
    files.add("other.idl", kOtherIdl).addLibrary("other.tlb", kOtherIdl);
    Library lib = Compile(
        "import \"oaidl.idl\";\nimport \"other.idl\";\n"
        "[uuid(11111111-2222-3333-4444-555555555555)] library L {\n"
        "  importlib(\"stdole2.tlb\");\n  importlib(\"other.tlb\");\n"
        "  [uuid(11111111-2222-3333-4444-555555555557)]\n"
        "  coclass C { [default] interface IOther; };\n"
        "};\n",
        files.loader());
    ASSERT_EQ(lib.types.size(), 1u);
    EXPECT_EQ(lib.types[0].name, "C");
    ASSERT_EQ(lib.types[0].impls.size(), 1u);
    const qf::typelib::TypeRef& ref = lib.refs.at(lib.types[0].impls[0].ref);
    EXPECT_EQ(ref.guid.data4[7], 0x01);
    ASSERT_GE(ref.import, 1u);
    EXPECT_EQ(lib.imports.at(ref.import - 1).file, "other.tlb");
}

// A failure inside an imported IDL file names the import's line; a use of its
// declarations without importlib of its library names the use's.
TEST(IdlCompiler, AnImportedIdlFileThatCannotBeUsedIsRefusedWhereItStands) {
    struct Case {
        const char* what;
        std::string importing;
        std::string imported;
        int line;
        const char* message;
    };
    const std::string lib = "[uuid(11111111-2222-3333-4444-555555555555)] library L {\n";
    const Case cases[] = {
        {"an error inside it", "\nimport \"other.idl\";\n" + lib + "};\n",
         "[uuid(11111111-2222-3333-4444-000000000000)] library Other {\n  bogus;\n};\n", 2,
         "in imported file \"other.idl\", line 2: "},
        {"it imports itself", "import \"other.idl\";\n" + lib + "};\n",
         "import \"other.idl\";\n" + kOtherIdl, 1, "\"other.idl\" imports itself"},
        {"its library not imported",
         "import \"other.idl\";\n" + lib +
             "  [uuid(11111111-2222-3333-4444-555555555557)]\n"
             "  coclass C { [default] interface IOther; };\n};\n",
         kOtherIdl, 4,
         "'IOther' is declared in \"other.idl\" (library Other), which this library does not "
         "importlib"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Files files;
        files.add("other.idl", c.imported);
        try {
            Compile(c.importing, files.loader());
            ADD_FAILURE() << "compiled";
        } catch (const IdlError& e) {
            EXPECT_EQ(e.line(), c.line) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

struct Malformed {
    const char* what;
    std::string source;
    int line;
    const char* message;  // a part of the message
};

void PrintTo(const Malformed& c, std::ostream* os) {
    *os << c.what;
}

class MalformedIdl : public testing::TestWithParam<Malformed> {};

TEST_P(MalformedIdl, FailsAtItsLineWithAClearMessage) {
    const Malformed& c = GetParam();
    try {
        Compile(c.source, kNoImports);
        FAIL() << "compiled: " << c.what;
    } catch (const IdlError& e) {
        EXPECT_EQ(e.line(), c.line) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
}

const std::string kLib = "[uuid(11111111-2222-3333-4444-555555555555)] library L {\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedIdl,
    testing::Values(
        Malformed{"unknown parameter type", OneInterface("    HRESULT F([in] Widget w);\n"), 7,
                  "unknown type 'Widget'"},
        Malformed{"unknown attribute", OneInterface("    [frobnicate] HRESULT F();\n"), 7,
                  "attribute [frobnicate] is not allowed on a method"},
        Malformed{"missing semicolon", OneInterface("    HRESULT F()\n    HRESULT G();\n"), 8,
                  "expected ';', found 'HRESULT'"},
        Malformed{"retval not last",
                  OneInterface("    HRESULT F([out, retval] LONG* a, [in] LONG b);\n"), 7,
                  "[retval] must be the last parameter of F"},
        Malformed{"out parameter by value", OneInterface("    HRESULT F([out] LONG a);\n"), 7,
                  "[out] parameter a is not a pointer"},
        Malformed{"member declared twice", OneInterface("    HRESULT F();\n    HRESULT F();\n"), 8,
                  "'F' is declared twice"},
        Malformed{"interface by value", OneInterface("    HRESULT F([in] IThing t);\n"), 7,
                  "IThing is used through a pointer"},
        Malformed{"string default value",
                  OneInterface("    HRESULT F([in, defaultvalue(\"x\")] BSTR s);\n"), 7,
                  "only integer default values"},
        Malformed{"unterminated string",
                  "[uuid(11111111-2222-3333-4444-555555555555), helpstring(\"abc)]\n", 1,
                  "unterminated string literal"},
        Malformed{"unterminated comment", "\n/* no end\n\nlibrary L {};\n", 2,
                  "unterminated comment"},
        Malformed{"bad uuid", "\n[uuid(1234-5678)] library L {};\n", 2,
                  "[uuid(1234-5678)] is not a GUID"},
        Malformed{"library without uuid", "library L {\n};\n", 1, "the library has no [uuid]"},
        Malformed{"interface without uuid",
                  kLib + "importlib(\"stdole2.tlb\");\n[object] interface I : IUnknown {};\n};\n",
                  3, "interface I has no [uuid]"},
        Malformed{"base interface unknown",
                  kLib + "[object, uuid(11111111-2222-3333-4444-555555555556)]\n"
                         "interface I : IBase {};\n};\n",
                  3, "unknown base interface 'IBase'"},
        Malformed{"IUnknown base without stdole2",
                  kLib + "[object, uuid(11111111-2222-3333-4444-555555555556)]\n"
                         "interface I : IUnknown {};\n};\n",
                  3, "needs importlib(\"stdole2.tlb\")"},
        Malformed{"imported library missing", kLib + "  importlib(\"other.tlb\");\n};\n", 2,
                  "imported library \"other.tlb\" not found"},
        Malformed{"coclass of an unknown interface",
                  kLib + "[uuid(11111111-2222-3333-4444-555555555557)]\n"
                         "coclass C {\n  [default] interface IMissing;\n};\n};\n",
                  4, "unknown interface 'IMissing'"},
        Malformed{"imported IDL file missing", "import \"mine.idl\";\n" + kLib + "};\n", 1,
                  "imported file \"mine.idl\" not found"},
        Malformed{"two libraries", kLib + "};\n" + kLib + "};\n", 3,
                  "a source holds one library only"},
        Malformed{"no library", "// nothing\n", 1, "no library block"},
        Malformed{"dual interface",
                  kLib + "importlib(\"stdole2.tlb\");\n"
                         "[object, dual, uuid(11111111-2222-3333-4444-555555555556)]\n"
                         "interface I : IDispatch {};\n};\n",
                  3, "dual interfaces are not supported"},
        Malformed{"enumeration value out of range",
                  kLib + "typedef enum { A = 0x100000000 } E;\n};\n", 2,
                  "'A' does not fit 32 bits"},
        Malformed{"end of source inside the library", kLib + "importlib(\"stdole2.tlb\");\n", 2,
                  "found the end of the source"}),
    [](const testing::TestParamInfo<Malformed>& info) {
        std::string name;
        for (char ch : std::string(info.param.what))
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

}  // namespace

namespace {

// A compiled library written where LoadTypeLib can read it.
class CompiledLibrary {
  public:
    explicit CompiledLibrary(const std::string& source)
        : path_(qf::test::typeLibraryPath("compiled-for-test.tlb")) {
        std::vector<std::uint8_t> bytes = qf::typelib::Encode(Compile(source, kNoImports));
        std::FILE* out = std::fopen(path_.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    ~CompiledLibrary() { std::remove(path_.c_str()); }
    qf::com_ptr<ITypeLib> load() const {
        std::u16string wide(path_.begin(), path_.end());
        qf::com_ptr<ITypeLib> lib;
        EXPECT_EQ(LoadTypeLib(wide.c_str(), lib.put()), S_OK);
        return lib;
    }

  private:
    std::string path_;
};

TEST(CompiledDescription, DefaultsAndOptionalParametersReachTheFunctionDescription) {
    CompiledLibrary compiled(OneInterface(
        "    HRESULT Go([in] LONG a, [in, defaultvalue(-1)] VARIANT_BOOL now,\n"
        "               [in, defaultvalue(0x10)] LONG count, [in, optional] VARIANT extra);\n"));
    qf::com_ptr<ITypeLib> lib = compiled.load();
    ASSERT_TRUE(lib);
    qf::com_ptr<ITypeInfo> info;
    ASSERT_EQ(lib->GetTypeInfo(0, info.put()), S_OK);
    FUNCDESC* f = nullptr;
    ASSERT_EQ(info->GetFuncDesc(0, &f), S_OK);
    ASSERT_EQ(f->cParams, 4);
    EXPECT_EQ(f->cParamsOpt, 1);  // the [optional] VARIANT; defaults are counted apart
    const ELEMDESC* p = f->lprgelemdescParam;
    EXPECT_EQ(p[0].paramdesc.wParamFlags, PARAMFLAG_FIN);
    EXPECT_EQ(p[0].paramdesc.pparamdescex, nullptr);
    EXPECT_EQ(p[1].paramdesc.wParamFlags, PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT);
    ASSERT_NE(p[1].paramdesc.pparamdescex, nullptr);
    EXPECT_EQ(p[1].paramdesc.pparamdescex->cBytes, sizeof(PARAMDESCEX));
    EXPECT_EQ(p[1].paramdesc.pparamdescex->varDefaultValue.vt, VT_BOOL);
    EXPECT_EQ(p[1].paramdesc.pparamdescex->varDefaultValue.boolVal, VARIANT_TRUE);
    ASSERT_NE(p[2].paramdesc.pparamdescex, nullptr);
    EXPECT_EQ(p[2].paramdesc.pparamdescex->varDefaultValue.vt, VT_I4);
    EXPECT_EQ(p[2].paramdesc.pparamdescex->varDefaultValue.lVal, 16);
    EXPECT_EQ(p[3].paramdesc.wParamFlags, PARAMFLAG_FIN | PARAMFLAG_FOPT);
    EXPECT_EQ(p[3].tdesc.vt, VT_VARIANT);
    info->ReleaseFuncDesc(f);
}

}  // namespace

namespace {

// The compiler as the build runs it: a refused source is one line on standard
// error naming the file and line, exit status 1, and no output file.
TEST(CompilerTool, NamesTheFileAndLineOfARefusedSourceAndWritesNothing) {
    const std::string source = qf::test::typeLibraryPath("refused-for-test.idl");
    const std::string output = qf::test::typeLibraryPath("refused-for-test.tlb");
    const std::string messages = qf::test::typeLibraryPath("refused-for-test.txt");
    {
        std::FILE* out = std::fopen(source.c_str(), "w");
        std::fputs(
            "[uuid(11111111-2222-3333-4444-555555555555)]\nlibrary L {\n  typedef int X;\n};\n",
            out);
        std::fclose(out);
    }
    const std::string command =
        std::string(QF_IDLC_PATH) + " '" + source + "' -o '" + output + "' 2> '" + messages + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::FILE* in = std::fopen(messages.c_str(), "r");
    ASSERT_NE(in, nullptr);
    char line[512] = {};
    ASSERT_NE(std::fgets(line, sizeof line, in), nullptr);
    std::fclose(in);
    EXPECT_EQ(std::string(line),
              source + ":3: error: only enumerations can be declared with typedef here\n");
    EXPECT_EQ(std::fopen(output.c_str(), "rb"), nullptr);
    std::remove(source.c_str());
    std::remove(messages.c_str());
}

}  // namespace

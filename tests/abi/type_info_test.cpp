// A client that walks the type libraries with its own declarations of the
// platform's documented x64 layouts (TYPEATTR, FUNCDESC, ELEMDESC, TYPEDESC,
// TLIBATTR) and slot orders of ITypeLib and ITypeInfo, as binding generators
// do. None of the project's headers are included.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/abi/client_declarations.h"
#include "tests/support/data_path.h"
#include "tests/support/formatted_io_members.h"
#include "tests/support/temporary_registry.h"

namespace {

// ---- The client's own declarations -----------------------------------------------

using namespace abi_client;
using UINT = std::uint32_t;
using WORD = std::uint16_t;
using LCID = std::uint32_t;
using MEMBERID = std::int32_t;
using HREFTYPE = std::uint32_t;
using VARTYPE = std::uint16_t;

struct TYPEDESC {
    union {
        TYPEDESC* lptdesc;
        HREFTYPE hreftype;
    };
    VARTYPE vt;
};
struct PARAMDESC {
    void* pparamdescex;
    std::uint16_t wParamFlags;
};
struct ELEMDESC {
    TYPEDESC tdesc;
    PARAMDESC paramdesc;
};
struct TYPEATTR {
    GUID guid;
    LCID lcid;
    DWORD dwReserved;
    MEMBERID memidConstructor, memidDestructor;
    char16_t* lpstrSchema;
    ULONG cbSizeInstance;
    std::int32_t typekind;
    WORD cFuncs, cVars, cImplTypes, cbSizeVft, cbAlignment, wTypeFlags, wMajorVerNum, wMinorVerNum;
    TYPEDESC tdescAlias;
    std::uint8_t idldescType[16];
};
struct FUNCDESC {
    MEMBERID memid;
    std::int32_t* lprgscode;
    ELEMDESC* lprgelemdescParam;
    std::int32_t funckind, invkind, callconv;
    std::int16_t cParams, cParamsOpt, oVft, cScodes;
    ELEMDESC elemdescFunc;
    WORD wFuncFlags;
};
struct TLIBATTR {
    GUID guid;
    LCID lcid;
    std::int32_t syskind;
    WORD wMajorVerNum, wMinorVerNum, wLibFlags;
};
static_assert(sizeof(TYPEDESC) == 16 && sizeof(ELEMDESC) == 32);
static_assert(sizeof(TYPEATTR) == 96 && offsetof(TYPEATTR, cFuncs) == 48);
static_assert(sizeof(FUNCDESC) == 88 && offsetof(FUNCDESC, oVft) == 40 &&
              offsetof(FUNCDESC, elemdescFunc) == 48);
static_assert(sizeof(TLIBATTR) == 32);

constexpr HRESULT S_OK = 0;
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = static_cast<HRESULT>(0x8002802B);
constexpr HRESULT TYPE_E_CANTLOADLIBRARY = static_cast<HRESULT>(0x80029C4A);
constexpr HRESULT TYPE_E_INVDATAREAD = static_cast<HRESULT>(0x80028018);
constexpr HRESULT TYPE_E_LIBNOTREGISTERED = static_cast<HRESULT>(0x8002801D);
constexpr MEMBERID MEMBERID_NIL = -1;
enum : std::int32_t { TKIND_ENUM = 0, TKIND_INTERFACE = 3, TKIND_COCLASS = 5 };
enum : std::int32_t {
    INVOKE_FUNC = 1,
    INVOKE_PROPERTYGET = 2,
    INVOKE_PROPERTYPUT = 4,
    INVOKE_PROPERTYPUTREF = 8
};
enum : VARTYPE {
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UI1 = 17,
    VT_HRESULT = 25,
    VT_PTR = 26,
    VT_SAFEARRAY = 27,
    VT_USERDEFINED = 29
};
constexpr std::int32_t kFuncPureVirtual = 1, kStdCall = 4;
constexpr std::int32_t SYS_WIN64 = 3;

const GUID LIBID_Instrument = {
    0xDB8CBF00, 0xD6D3, 0x11D4, {0xAA, 0x51, 0x00, 0xA0, 0x24, 0xEE, 0x30, 0xBD}};
const GUID LIBID_QUILLFORMLib = {
    0x6F1B5C2E, 0x9A47, 0x4D3B, {0x8E, 0x21, 0x5C, 0x07, 0xA9, 0x3D, 0x61, 0xF4}};

extern "C" {
HRESULT LoadTypeLib(const char16_t* file, void** lib);
void SysFreeString(BSTR);
std::uint32_t SysStringLen(BSTR);
}

// ITypeLib slots.
enum : int {
    kLibGetTypeInfoCount = 3,
    kLibGetTypeInfo,
    kLibGetTypeInfoType,
    kLibGetTypeInfoOfGuid,
    kLibGetLibAttr,
    kLibGetTypeComp,
    kLibGetDocumentation,
    kLibIsName,
    kLibFindName,
    kLibReleaseTLibAttr
};
// ITypeInfo slots.
enum : int {
    kGetTypeAttr = 3,
    kGetTypeComp,
    kGetFuncDesc,
    kGetVarDesc,
    kGetNames,
    kGetRefTypeOfImplType,
    kGetImplTypeFlags,
    kGetIDsOfNames,
    kInvoke,
    kGetDocumentation,
    kGetDllEntry,
    kGetRefTypeInfo,
    kAddressOfMember,
    kCreateInstance,
    kGetMops,
    kGetContainingTypeLib,
    kReleaseTypeAttr,
    kReleaseFuncDesc,
    kReleaseVarDesc
};

std::string Text(BSTR s) {
    std::string out;
    for (std::uint32_t i = 0, n = SysStringLen(s); i < n; ++i)
        out.push_back(static_cast<char>(s[i]));
    SysFreeString(s);
    return out;
}

// An owned interface pointer of the client's own.
struct Ref {
    void* p = nullptr;
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() {
        if (p) Release(p);
    }
    void** put() { return &p; }
};

struct Documentation {
    std::string name, doc;
    bool docNull = true, helpFileNull = true;
};

// ---- Walking ----------------------------------------------------------------------

// GetDocumentation of a library (its slot, an index) or of a type (its slot, a member).
template <class Key>
Documentation Document(void* object, int slot, Key key) {
    BSTR name = nullptr, doc = nullptr, file = nullptr;
    DWORD context = 7;
    using Fn = HRESULT (*)(void*, Key, BSTR*, BSTR*, DWORD*, BSTR*);
    EXPECT_EQ(Slot<Fn>(object, slot)(object, key, &name, &doc, &context, &file), S_OK);
    Documentation d{Text(name), "", doc == nullptr, file == nullptr};
    if (doc) d.doc = Text(doc);
    if (file) SysFreeString(file);
    EXPECT_EQ(context, 0u);
    return d;
}
Documentation LibDoc(void* lib, int index) {
    return Document(lib, kLibGetDocumentation, index);
}
Documentation InfoDoc(void* info, MEMBERID memid) {
    return Document(info, kGetDocumentation, memid);
}

TLIBATTR LibAttr(void* lib) {
    TLIBATTR* attr = nullptr;
    EXPECT_EQ(Slot<HRESULT (*)(void*, TLIBATTR**)>(lib, kLibGetLibAttr)(lib, &attr), S_OK);
    TLIBATTR copy = *attr;
    Slot<void (*)(void*, TLIBATTR*)>(lib, kLibReleaseTLibAttr)(lib, attr);
    return copy;
}
TYPEATTR TypeAttr(void* info) {
    TYPEATTR* attr = nullptr;
    EXPECT_EQ(Slot<HRESULT (*)(void*, TYPEATTR**)>(info, kGetTypeAttr)(info, &attr), S_OK);
    TYPEATTR copy = *attr;
    Slot<void (*)(void*, TYPEATTR*)>(info, kReleaseTypeAttr)(info, attr);
    return copy;
}

void RefTypeInfo(void* info, HREFTYPE href, Ref& out) {
    using Fn = HRESULT (*)(void*, HREFTYPE, void**);
    ASSERT_EQ(Slot<Fn>(info, kGetRefTypeInfo)(info, href, out.put()), S_OK);
}

// A type as text: "PTR PTR MessageResource", "SAFEARRAY(17)", "BSTR"...
std::string TypeText(void* info, const TYPEDESC& t) {
    switch (t.vt) {
        case VT_PTR:
            return "PTR " + TypeText(info, *t.lptdesc);
        case VT_SAFEARRAY:
            return "SAFEARRAY(" + TypeText(info, *t.lptdesc) + ")";
        case VT_USERDEFINED: {
            Ref named;
            RefTypeInfo(info, t.hreftype, named);
            return named.p ? InfoDoc(named.p, MEMBERID_NIL).name : "?";
        }
        default:
            return qf::test::baseTypeText(t.vt);
    }
}

using qf::test::FunctionRow;
using qf::test::ParamRow;
const std::vector<FunctionRow>& kFormattedIO = qf::test::formattedIOMembers;

std::u16string Wide(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

const GUID IID_IUnknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const GUID IID_IClassFactory = {1, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const GUID IID_IProvideClassInfo2 = {
    0xA6BC3AC0, 0xDBAA, 0x11CE, {0x9D, 0xE3, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};

// The class information of a new object of the built module.
void ClassInfoOfAnObject(Ref& out) {
    void* module = dlopen(qf::test::modulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    using GetClassObjectFn = HRESULT (*)(const GUID*, const GUID*, void**);
    auto getClassObject = reinterpret_cast<GetClassObjectFn>(dlsym(module, "DllGetClassObject"));
    ASSERT_NE(getClassObject, nullptr);
    Ref factory, object, provider;
    ASSERT_EQ(getClassObject(&CLSID_FmtdIOCls, &IID_IClassFactory, factory.put()), S_OK);
    using CreateFn = HRESULT (*)(void*, void*, const GUID*, void**);
    ASSERT_EQ(Slot<CreateFn>(factory.p, 3)(factory.p, nullptr, &IID_IUnknown, object.put()), S_OK);
    ASSERT_EQ(QueryInterface(object.p, IID_IProvideClassInfo2, provider.put()), S_OK);
    using GetClassInfoFn = HRESULT (*)(void*, void**);
    ASSERT_EQ(Slot<GetClassInfoFn>(provider.p, 3)(provider.p, out.put()), S_OK);
}

// Where the walk starts: the compiled file, the module's resource, or the
// class information an object hands out.
enum class Source { File, Module, ClassInfo };

class TypeLibraryWalk : public testing::TestWithParam<Source> {
  protected:
    void SetUp() override {
        switch (GetParam()) {
            case Source::File:
                load(qf::test::typeLibraryPath("quillform.tlb"));
                break;
            case Source::Module:
                load(qf::test::modulePath());
                break;
            case Source::ClassInfo: {
                Ref cls;
                ClassInfoOfAnObject(cls);
                ASSERT_NE(cls.p, nullptr);
                using Fn = HRESULT (*)(void*, void**, UINT*);
                UINT index = 99;
                ASSERT_EQ(Slot<Fn>(cls.p, kGetContainingTypeLib)(cls.p, lib_.put(), &index), S_OK);
                EXPECT_EQ(index, 0u);
                break;
            }
        }
    }
    void load(const std::string& path) {
        std::u16string wide = Wide(path);
        ASSERT_EQ(LoadTypeLib(wide.c_str(), lib_.put()), S_OK);
    }
    // The coclass FmtdIOCls, from the library's only type.
    void coclass(Ref& out) {
        using Fn = HRESULT (*)(void*, UINT, void**);
        ASSERT_EQ(Slot<Fn>(lib_.p, kLibGetTypeInfo)(lib_.p, 0, out.put()), S_OK);
    }
    // FormattedIO, through the coclass's default interface.
    void formattedIO(Ref& out) {
        Ref cls;
        coclass(cls);
        HREFTYPE href = 0;
        using Fn = HRESULT (*)(void*, UINT, HREFTYPE*);
        ASSERT_EQ(Slot<Fn>(cls.p, kGetRefTypeOfImplType)(cls.p, 0, &href), S_OK);
        RefTypeInfo(cls.p, href, out);
    }
    qf::test::TemporaryRegistry registry_;  // nothing registered: imports come from beside
    Ref lib_;
};

std::string SourceName(const testing::TestParamInfo<Source>& info) {
    const char* names[] = {"File", "Module", "ClassInfo"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(From, TypeLibraryWalk,
                         testing::Values(Source::File, Source::Module, Source::ClassInfo),
                         SourceName);

TEST_P(TypeLibraryWalk, TheComponentsLibraryHoldsOneCreatableClass) {
    TLIBATTR attr = LibAttr(lib_.p);
    EXPECT_TRUE(attr.guid == LIBID_QUILLFORMLib);
    EXPECT_EQ(attr.wMajorVerNum, 1);
    EXPECT_EQ(attr.wMinorVerNum, 0);
    EXPECT_EQ(attr.lcid, 1033u);
    EXPECT_EQ(attr.syskind, SYS_WIN64);
    Documentation d = LibDoc(lib_.p, -1);
    EXPECT_EQ(d.name, "QUILLFORMLib");
    EXPECT_EQ(d.doc, "Instrument COM 488.2 Formatted I/O 1.0");
    EXPECT_TRUE(d.helpFileNull);  // no help file
    EXPECT_EQ(Slot<UINT (*)(void*)>(lib_.p, kLibGetTypeInfoCount)(lib_.p), 1u);

    Ref cls;
    coclass(cls);
    TYPEATTR t = TypeAttr(cls.p);
    EXPECT_TRUE(t.guid == CLSID_FmtdIOCls);
    EXPECT_EQ(t.typekind, TKIND_COCLASS);
    EXPECT_EQ(t.cImplTypes, 1);
    EXPECT_EQ(t.cFuncs, 0);
    EXPECT_EQ(t.wTypeFlags, 0x2);  // TYPEFLAG_FCANCREATE
    d = InfoDoc(cls.p, MEMBERID_NIL);
    EXPECT_EQ(d.name, "FmtdIOCls");
    EXPECT_EQ(d.doc, "Instrument COM I/O Quillform Class");
    EXPECT_EQ(LibDoc(lib_.p, 0).name, "FmtdIOCls");

    std::int32_t flags = -1;
    using FlagsFn = HRESULT (*)(void*, UINT, std::int32_t*);
    EXPECT_EQ(Slot<FlagsFn>(cls.p, kGetImplTypeFlags)(cls.p, 0, &flags), S_OK);
    EXPECT_EQ(flags, 1);  // IMPLTYPEFLAG_FDEFAULT
    EXPECT_EQ(Slot<FlagsFn>(cls.p, kGetImplTypeFlags)(cls.p, 1, &flags), TYPE_E_ELEMENTNOTFOUND);

    // Found by its CLSID too, as the same type.
    Ref byGuid;
    using GuidFn = HRESULT (*)(void*, const GUID*, void**);
    ASSERT_EQ(Slot<GuidFn>(lib_.p, kLibGetTypeInfoOfGuid)(lib_.p, &CLSID_FmtdIOCls, byGuid.put()),
              S_OK);
    EXPECT_EQ(byGuid.p, cls.p);
    Ref none;
    EXPECT_EQ(Slot<GuidFn>(lib_.p, kLibGetTypeInfoOfGuid)(lib_.p, &IID_FormattedIO, none.put()),
              TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(none.p, nullptr);
}

TEST_P(TypeLibraryWalk, FormattedIOComesFromTheImportedStandardLibrary) {
    Ref io;
    formattedIO(io);
    TYPEATTR t = TypeAttr(io.p);
    EXPECT_TRUE(t.guid == IID_FormattedIO);
    EXPECT_EQ(t.typekind, TKIND_INTERFACE);
    EXPECT_EQ(t.cFuncs, 19);
    EXPECT_EQ(t.cbSizeVft, (3 + 19) * 8);
    EXPECT_EQ(t.cImplTypes, 1);      // IUnknown
    EXPECT_EQ(t.wTypeFlags, 0x100);  // TYPEFLAG_FOLEAUTOMATION, not dual
    EXPECT_EQ(InfoDoc(io.p, MEMBERID_NIL).name, "FormattedIO");

    // Its base IUnknown is a reference into the system's library stdole2,
    // which the platform here does not carry: the reference is there, and
    // following it fails cleanly.
    HREFTYPE base = 0;
    using ImplFn = HRESULT (*)(void*, UINT, HREFTYPE*);
    ASSERT_EQ(Slot<ImplFn>(io.p, kGetRefTypeOfImplType)(io.p, 0, &base), S_OK);
    Ref unknown;
    using RefFn = HRESULT (*)(void*, HREFTYPE, void**);
    EXPECT_EQ(Slot<RefFn>(io.p, kGetRefTypeInfo)(io.p, base, unknown.put()),
              TYPE_E_LIBNOTREGISTERED);
    EXPECT_EQ(unknown.p, nullptr);

    Ref containing;
    UINT index = 99;
    using Fn = HRESULT (*)(void*, void**, UINT*);
    ASSERT_EQ(Slot<Fn>(io.p, kGetContainingTypeLib)(io.p, containing.put(), &index), S_OK);
    TLIBATTR attr = LibAttr(containing.p);
    EXPECT_TRUE(attr.guid == LIBID_Instrument);
    EXPECT_EQ(attr.wMajorVerNum, 3);
    EXPECT_EQ(attr.wMinorVerNum, 0);
    Ref again;
    using IndexFn = HRESULT (*)(void*, UINT, void**);
    ASSERT_EQ(Slot<IndexFn>(containing.p, kLibGetTypeInfo)(containing.p, index, again.put()), S_OK);
    EXPECT_EQ(again.p, io.p);

    // MessageResource stands in the same library with its six used slots in place.
    Ref resource;
    using GuidFn = HRESULT (*)(void*, const GUID*, void**);
    ASSERT_EQ(Slot<GuidFn>(containing.p, kLibGetTypeInfoOfGuid)(containing.p, &IID_MessageResource,
                                                                resource.put()),
              S_OK);
    TYPEATTR r = TypeAttr(resource.p);
    EXPECT_EQ(r.cbSizeVft, 38 * 8);
    using FuncFn = HRESULT (*)(void*, UINT, FUNCDESC**);
    using ReleaseFn = void (*)(void*, FUNCDESC*);
    for (auto [slot, name] : std::vector<std::pair<int, std::string>>{{17, "LastStatus"},
                                                                      {26, "SendEndEnabled"},
                                                                      {27, "SendEndEnabled"},
                                                                      {35, "Read"},
                                                                      {36, "ReadAsString"},
                                                                      {37, "Write"}}) {
        FUNCDESC* f = nullptr;
        ASSERT_EQ(Slot<FuncFn>(resource.p, kGetFuncDesc)(resource.p, slot - 3, &f), S_OK);
        EXPECT_EQ(f->oVft, slot * 8) << name;
        EXPECT_EQ(InfoDoc(resource.p, f->memid).name, name);
        Slot<ReleaseFn>(resource.p, kReleaseFuncDesc)(resource.p, f);
    }
}

TEST_P(TypeLibraryWalk, EveryMemberOfFormattedIOWithItsNamesTypesAndFlags) {
    Ref io;
    formattedIO(io);
    using FuncFn = HRESULT (*)(void*, UINT, FUNCDESC**);
    using ReleaseFn = void (*)(void*, FUNCDESC*);
    using NamesFn = HRESULT (*)(void*, MEMBERID, BSTR*, UINT, UINT*);
    std::vector<MEMBERID> memids;
    for (UINT i = 0; i < kFormattedIO.size(); ++i) {
        const FunctionRow& row = kFormattedIO[i];
        SCOPED_TRACE(row.name);
        FUNCDESC* f = nullptr;
        ASSERT_EQ(Slot<FuncFn>(io.p, kGetFuncDesc)(io.p, i, &f), S_OK);
        EXPECT_EQ(f->oVft, static_cast<std::int16_t>((3 + i) * 8));
        EXPECT_EQ(f->invkind, row.invkind);
        EXPECT_EQ(f->funckind, kFuncPureVirtual);
        EXPECT_EQ(f->callconv, kStdCall);
        EXPECT_EQ(f->cParamsOpt, 0);
        EXPECT_EQ(TypeText(io.p, f->elemdescFunc.tdesc), "HRESULT");
        ASSERT_EQ(f->cParams, static_cast<std::int16_t>(row.params.size()));
        std::vector<ParamRow> params;
        for (int p = 0; p < f->cParams; ++p) {
            const ELEMDESC& e = f->lprgelemdescParam[p];
            params.push_back({"", TypeText(io.p, e.tdesc), e.paramdesc.wParamFlags});
            EXPECT_EQ(e.paramdesc.pparamdescex, nullptr);  // no defaults
        }
        // Names: the member's, then its parameters'.
        std::vector<BSTR> names(8, nullptr);
        UINT count = 0;
        ASSERT_EQ(Slot<NamesFn>(io.p, kGetNames)(io.p, f->memid, names.data(), 8, &count), S_OK);
        EXPECT_EQ(Text(names[0]), row.name);
        std::vector<std::string> paramNames;
        for (UINT p = 1; p < count; ++p) paramNames.push_back(Text(names[p]));
        // GetNames answers by member number, so the second accessor of a
        // property reports the first one's parameter names.
        bool second = !memids.empty() && memids.back() == f->memid;
        const FunctionRow& named = second ? kFormattedIO[i - 1] : row;
        std::vector<std::string> expectedNames;
        for (const ParamRow& p : named.params) expectedNames.push_back(p.name);
        EXPECT_EQ(paramNames, expectedNames);
        for (std::size_t p = 0; p < params.size(); ++p) params[p].name = row.params[p].name;
        EXPECT_EQ(params, row.params);
        memids.push_back(f->memid);
        Slot<ReleaseFn>(io.p, kReleaseFuncDesc)(io.p, f);
    }
    // The accessors of one property share a member number; all others differ.
    EXPECT_EQ(memids[0], memids[1]);
    EXPECT_EQ(memids[2], memids[3]);
    for (std::size_t i = 2; i < memids.size(); ++i) EXPECT_NE(memids[i], memids[0]);
    // The numbers widl gives the same members in the Windows DLL: the depth
    // below IUnknown, then the member's place.
    for (std::size_t i = 0; i < memids.size(); ++i) {
        bool second = i > 0 && kFormattedIO[i].name == kFormattedIO[i - 1].name;
        EXPECT_EQ(memids[i], second ? memids[i - 1] : 0x60010000 + static_cast<MEMBERID>(i)) << i;
    }
    FUNCDESC* f = nullptr;
    EXPECT_EQ(Slot<FuncFn>(io.p, kGetFuncDesc)(io.p, 19, &f), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(f, nullptr);
}

TEST_P(TypeLibraryWalk, NumberTypeIsAnEnumerationOfTheVartypeCodes) {
    Ref io;
    formattedIO(io);
    FUNCDESC* f = nullptr;
    using FuncFn = HRESULT (*)(void*, UINT, FUNCDESC**);
    ASSERT_EQ(Slot<FuncFn>(io.p, kGetFuncDesc)(io.p, 5, &f), S_OK);  // WriteNumber
    ASSERT_EQ(f->lprgelemdescParam[1].tdesc.vt, VT_USERDEFINED);
    Ref number;
    RefTypeInfo(io.p, f->lprgelemdescParam[1].tdesc.hreftype, number);
    Slot<void (*)(void*, FUNCDESC*)>(io.p, kReleaseFuncDesc)(io.p, f);
    TYPEATTR t = TypeAttr(number.p);
    EXPECT_EQ(t.typekind, TKIND_ENUM);
    ASSERT_EQ(t.cVars, 7);
    struct VARDESC {
        MEMBERID memid;
        char16_t* schema;
        struct {
            std::uint16_t vt, r1, r2, r3;
            std::int32_t lVal;
        } * value;
        ELEMDESC elem;
        WORD flags;
        std::int32_t varkind;
    };
    static_assert(sizeof(VARDESC) == 64);
    std::vector<std::pair<std::string, std::int32_t>> values;
    for (UINT i = 0; i < t.cVars; ++i) {
        VARDESC* v = nullptr;
        using VarFn = HRESULT (*)(void*, UINT, VARDESC**);
        ASSERT_EQ(Slot<VarFn>(number.p, kGetVarDesc)(number.p, i, &v), S_OK);
        EXPECT_EQ(v->varkind, 2);  // VAR_CONST
        EXPECT_EQ(v->value->vt, VT_I4);
        values.emplace_back(InfoDoc(number.p, v->memid).name, v->value->lVal);
        Slot<void (*)(void*, VARDESC*)>(number.p, kReleaseVarDesc)(number.p, v);
    }
    EXPECT_EQ(values, (std::vector<std::pair<std::string, std::int32_t>>{{"NumberType_I2", 2},
                                                                         {"NumberType_I4", 3},
                                                                         {"NumberType_R4", 4},
                                                                         {"NumberType_R8", 5},
                                                                         {"NumberType_BSTR", 8},
                                                                         {"NumberType_Any", 12},
                                                                         {"NumberType_UI1", 17}}));
}

TEST(TypeLibraryLoad, AModuleNamesItsTypeLibrariesByResourceNumber) {
    qf::test::TemporaryRegistry registry;
    Ref second;
    std::u16string path = Wide(qf::test::modulePath() + "\\2");
    ASSERT_EQ(LoadTypeLib(path.c_str(), second.put()), S_OK);
    TLIBATTR attr = LibAttr(second.p);
    EXPECT_TRUE(attr.guid == LIBID_Instrument);
    EXPECT_EQ(attr.wMajorVerNum, 3);
    for (const char* suffix : {"\\3", "\\0", "\\x"}) {
        void* lib = reinterpret_cast<void*>(1);
        path = Wide(qf::test::modulePath() + suffix);
        EXPECT_EQ(LoadTypeLib(path.c_str(), &lib), TYPE_E_CANTLOADLIBRARY) << suffix;
        EXPECT_EQ(lib, nullptr);
    }
}

TEST(TypeLibraryLoad, MissingAndDamagedFilesAreRefused) {
    void* lib = reinterpret_cast<void*>(1);
    std::u16string missing = Wide(qf::test::typeLibraryPath("no-such.tlb"));
    EXPECT_EQ(LoadTypeLib(missing.c_str(), &lib), TYPE_E_CANTLOADLIBRARY);
    EXPECT_EQ(lib, nullptr);

    // Every shortened copy and every single-byte change is either refused or
    // loads; none is read past its end.
    std::string source = qf::test::typeLibraryPath("quillform.tlb");
    std::FILE* in = std::fopen(source.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    std::vector<char> bytes(4096);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
    std::fclose(in);
    std::string damaged = qf::test::typeLibraryPath("damaged-for-test.tlb");
    std::u16string wide = Wide(damaged);
    auto load = [&](const std::vector<char>& data) {
        std::FILE* out = std::fopen(damaged.c_str(), "wb");
        if (!data.empty()) std::fwrite(data.data(), 1, data.size(), out);
        std::fclose(out);
        void* loaded = nullptr;
        HRESULT hr = LoadTypeLib(wide.c_str(), &loaded);
        if (loaded) Release(loaded);
        return hr;
    };
    // Without the format's first four bytes a file is no type library at all.
    for (std::size_t n = 0; n < bytes.size(); ++n)
        EXPECT_EQ(load(std::vector<char>(bytes.begin(), bytes.begin() + n)),
                  n < 4 ? TYPE_E_CANTLOADLIBRARY : TYPE_E_INVDATAREAD)
            << n << " bytes";
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        std::vector<char> changed = bytes;
        changed[at] = static_cast<char>(changed[at] ^ 0xFF);
        HRESULT hr = load(changed);
        if (at < 4)
            EXPECT_EQ(hr, TYPE_E_CANTLOADLIBRARY) << "byte " << at;
        else
            EXPECT_TRUE(hr == S_OK || hr == TYPE_E_INVDATAREAD) << "byte " << at;
    }
    std::remove(damaged.c_str());
}

}  // namespace

// The type information of the registered DLL, walked through the platform's
// own ITypeLib and ITypeInfo: the class information an object hands out, the
// library registered from the DLL's TYPELIB resource, and FormattedIO's
// members slot by slot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "component/type_library.h"
#include "quillform/quillform.h"
#include "tests/support/formatted_io_members.h"

namespace {

using qf::com_ptr;
using qf::unique_bstr;

constexpr SYSKIND kOwnSystem = sizeof(void*) == 4 ? SYS_WIN32 : SYS_WIN64;
constexpr int kPointerBytes = sizeof(void*);

std::string Narrow(BSTR s) {
    std::string out;
    for (UINT i = 0, n = SysStringLen(s); i < n; ++i)
        out.push_back(s[i] < 0x80 ? static_cast<char>(s[i]) : '?');
    return out;
}

struct Documentation {
    std::string name, doc;
    bool helpFileNull = true;
};
Documentation TypeDoc(ITypeInfo* info, MEMBERID member) {
    unique_bstr name, doc, file;
    DWORD context = 7;
    EXPECT_EQ(info->GetDocumentation(member, name.put(), doc.put(), &context, file.put()), S_OK);
    EXPECT_EQ(context, 0u);
    return {Narrow(name.get()), Narrow(doc.get()), file.get() == nullptr};
}
Documentation LibDoc(ITypeLib* lib, INT index) {
    unique_bstr name, doc, file;
    DWORD context = 7;
    EXPECT_EQ(lib->GetDocumentation(index, name.put(), doc.put(), &context, file.put()), S_OK);
    EXPECT_EQ(context, 0u);
    return {Narrow(name.get()), Narrow(doc.get()), file.get() == nullptr};
}
TYPEATTR Attributes(ITypeInfo* info) {
    TYPEATTR* attr = nullptr;
    EXPECT_EQ(info->GetTypeAttr(&attr), S_OK);
    if (!attr) return {};
    TYPEATTR copy = *attr;
    info->ReleaseTypeAttr(attr);
    return copy;
}
TLIBATTR Attributes(ITypeLib* lib) {
    TLIBATTR* attr = nullptr;
    EXPECT_EQ(lib->GetLibAttr(&attr), S_OK);
    if (!attr) return {};
    TLIBATTR copy = *attr;
    lib->ReleaseTLibAttr(attr);
    return copy;
}

// A type as the member table writes it: "PTR PTR MessageResource", "BSTR", ...
std::string TypeText(ITypeInfo* info, const TYPEDESC& t) {
    switch (t.vt) {
        case VT_PTR:
            return "PTR " + TypeText(info, *t.lptdesc);
        case VT_SAFEARRAY:
            return "SAFEARRAY(" + TypeText(info, *t.lptdesc) + ")";
        case VT_USERDEFINED: {
            com_ptr<ITypeInfo> named;
            HRESULT hr = info->GetRefTypeInfo(t.hreftype, named.put());
            if (FAILED(hr)) return "unresolved reference, hr " + std::to_string(hr);
            return TypeDoc(named.get(), MEMBERID_NIL).name;
        }
        default:
            return qf::test::baseTypeText(t.vt);
    }
}

class TypeInformation : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(L"Instr.Quillform", &clsid), S_OK);
        com_ptr<IProvideClassInfo2> provider;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IProvideClassInfo2,
                                   provider.put_void()),
                  S_OK);
        ASSERT_EQ(provider->GetClassInfo(coclass_.put()), S_OK);
        ASSERT_TRUE(coclass_);
        HREFTYPE href = 0;
        ASSERT_EQ(coclass_->GetRefTypeOfImplType(0, &href), S_OK);
        ASSERT_EQ(coclass_->GetRefTypeInfo(href, formattedIO_.put()), S_OK);
    }
    void TearDown() override {
        formattedIO_.reset();
        coclass_.reset();
        CoUninitialize();
    }
    com_ptr<ITypeInfo> coclass_, formattedIO_;
};

TEST_F(TypeInformation, TheClassInformationIsFmtdIOClsOfTheRegisteredLibrary) {
    TYPEATTR t = Attributes(coclass_.get());
    EXPECT_TRUE(IsEqualGUID(t.guid, CLSID_FmtdIOCls));
    EXPECT_EQ(t.typekind, TKIND_COCLASS);
    EXPECT_EQ(t.cImplTypes, 1);
    EXPECT_EQ(t.cFuncs, 0);
    EXPECT_EQ(t.wTypeFlags, TYPEFLAG_FCANCREATE);
    Documentation d = TypeDoc(coclass_.get(), MEMBERID_NIL);
    EXPECT_EQ(d.name, "FmtdIOCls");
    EXPECT_EQ(d.doc, "Instrument COM I/O Quillform Class");
    INT flags = -1;
    EXPECT_EQ(coclass_->GetImplTypeFlags(0, &flags), S_OK);
    EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT);
    EXPECT_EQ(coclass_->GetImplTypeFlags(1, &flags), TYPE_E_ELEMENTNOTFOUND);

    com_ptr<ITypeLib> lib;
    UINT index = 99;
    ASSERT_EQ(coclass_->GetContainingTypeLib(lib.put(), &index), S_OK);
    EXPECT_EQ(index, 0u);
    TLIBATTR a = Attributes(lib.get());
    EXPECT_TRUE(IsEqualGUID(a.guid, qf::LIBID_QUILLFORMLib));
    EXPECT_EQ(a.wMajorVerNum, 1);
    EXPECT_EQ(a.wMinorVerNum, 0);
    EXPECT_EQ(a.lcid, 1033u);
    EXPECT_EQ(a.syskind, kOwnSystem);
    Documentation l = LibDoc(lib.get(), -1);
    EXPECT_EQ(l.name, "QUILLFORMLib");
    EXPECT_EQ(l.doc, "Instrument COM 488.2 Formatted I/O 1.0");
    EXPECT_TRUE(l.helpFileNull);
}

// Registered from the DLL's own resource: the registered path is the DLL, and
// loading the DLL itself without registering gives the same library.
TEST_F(TypeInformation, TheRegisteredLibraryIsTheDllsOwnResource) {
    unique_bstr path;
    ASSERT_EQ(QueryPathOfRegTypeLib(qf::LIBID_QUILLFORMLib, 1, 0, 1033, path.put()), S_OK);
    const std::string registered = Narrow(path.get());
    ASSERT_GE(registered.size(), 13u);
    EXPECT_EQ(registered.substr(registered.size() - 13), "Quillform.dll");

    com_ptr<ITypeLib> fromDll;
    ASSERT_EQ(LoadTypeLibEx(path.get(), REGKIND_NONE, fromDll.put()), S_OK);
    com_ptr<ITypeInfo> cls;
    ASSERT_EQ(fromDll->GetTypeInfoOfGuid(CLSID_FmtdIOCls, cls.put()), S_OK);
    EXPECT_EQ(TypeDoc(cls.get(), MEMBERID_NIL).name, "FmtdIOCls");
}

TEST_F(TypeInformation, FormattedIOIsTheStandardsInterfaceWithItsMembersSlotBySlot) {
    TYPEATTR t = Attributes(formattedIO_.get());
    EXPECT_TRUE(IsEqualGUID(t.guid, IID_FormattedIO));
    EXPECT_EQ(t.typekind, TKIND_INTERFACE);
    EXPECT_EQ(t.cFuncs, 19);
    EXPECT_EQ(t.cbSizeVft, (3 + 19) * kPointerBytes);
    EXPECT_EQ(t.cImplTypes, 1);  // IUnknown
    EXPECT_EQ(t.wTypeFlags, TYPEFLAG_FOLEAUTOMATION);
    EXPECT_EQ(TypeDoc(formattedIO_.get(), MEMBERID_NIL).name, "FormattedIO");

    const std::vector<qf::test::FunctionRow>& rows = qf::test::formattedIOMembers;
    std::vector<MEMBERID> memids;
    for (UINT i = 0; i < rows.size(); ++i) {
        const qf::test::FunctionRow& row = rows[i];
        SCOPED_TRACE(row.name + " at slot " + std::to_string(3 + i));
        FUNCDESC* f = nullptr;
        ASSERT_EQ(formattedIO_->GetFuncDesc(i, &f), S_OK);
        EXPECT_EQ(f->oVft, static_cast<SHORT>((3 + i) * kPointerBytes));
        EXPECT_EQ(f->invkind, row.invkind);
        EXPECT_EQ(f->funckind, FUNC_PUREVIRTUAL);
        EXPECT_EQ(f->callconv, CC_STDCALL);
        EXPECT_EQ(f->cParamsOpt, 0);
        EXPECT_EQ(TypeText(formattedIO_.get(), f->elemdescFunc.tdesc), "HRESULT");
        std::vector<qf::test::ParamRow> params;
        for (SHORT p = 0; p < f->cParams; ++p) {
            const ELEMDESC& e = f->lprgelemdescParam[p];
            params.push_back({"", TypeText(formattedIO_.get(), e.tdesc), e.paramdesc.wParamFlags});
        }
        const MEMBERID memid = f->memid;
        formattedIO_->ReleaseFuncDesc(f);
        // Names: the member's, then its parameters'. GetNames answers by member
        // number, so the second accessor of a property reports the first's.
        BSTR raw[8] = {};
        UINT count = 0;
        ASSERT_EQ(formattedIO_->GetNames(memid, raw, 8, &count), S_OK);
        std::vector<std::string> names;
        for (UINT n = 0; n < count; ++n) {
            unique_bstr held(raw[n]);
            names.push_back(Narrow(held.get()));
        }
        bool second = !memids.empty() && memids.back() == memid;
        const qf::test::FunctionRow& named = second ? rows[i - 1] : row;
        std::vector<std::string> expectedNames{named.name};
        for (const qf::test::ParamRow& p : named.params) expectedNames.push_back(p.name);
        EXPECT_EQ(names, expectedNames);
        ASSERT_EQ(params.size(), row.params.size());
        for (std::size_t p = 0; p < params.size(); ++p) params[p].name = row.params[p].name;
        EXPECT_EQ(params, row.params);
        memids.push_back(memid);
    }
    // Numbered as the IDL compilers number members without [id]: the depth
    // below IUnknown, then the member's place; a property's second accessor
    // takes the first one's number.
    std::vector<MEMBERID> expected;
    for (std::size_t i = 0; i < rows.size(); ++i)
        expected.push_back(i > 0 && rows[i].name == rows[i - 1].name
                               ? expected.back()
                               : 0x60010000 + static_cast<MEMBERID>(i));
    EXPECT_EQ(memids, expected);
    FUNCDESC* f = nullptr;
    EXPECT_EQ(formattedIO_->GetFuncDesc(19, &f), TYPE_E_ELEMENTNOTFOUND);
}

// The library declares no interface of its own: FormattedIO stands in the
// standard's library, which QUILLFORMLib imports.
TEST_F(TypeInformation, FormattedIOComesFromTheImportedStandardLibrary) {
    com_ptr<ITypeLib> lib;
    UINT index = 99;
    ASSERT_EQ(coclass_->GetContainingTypeLib(lib.put(), &index), S_OK);
    EXPECT_EQ(lib->GetTypeInfoCount(), 1u);
    com_ptr<ITypeInfo> none;
    EXPECT_EQ(lib->GetTypeInfoOfGuid(IID_FormattedIO, none.put()), TYPE_E_ELEMENTNOTFOUND);

    com_ptr<ITypeLib> containing;
    ASSERT_EQ(formattedIO_->GetContainingTypeLib(containing.put(), &index), S_OK);
    TLIBATTR a = Attributes(containing.get());
    EXPECT_TRUE(IsEqualGUID(a.guid, LIBID_InstrumentCom));
    EXPECT_EQ(a.wMajorVerNum, 3);
    EXPECT_EQ(a.wMinorVerNum, 0);
}

}  // namespace

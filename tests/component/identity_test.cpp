// COM identity: the interfaces answered, error-info support, class
// information, aggregation, and the class object and module lifetime.
#include "tests/component/fixture.h"
#include "tests/support/temporary_registry.h"

namespace qf::test {
namespace {

// The component's entry points, as the component tests reach them.
const GetClassObjectFn DllGetClassObject = ComponentGetClassObject();
const CanUnloadNowFn DllCanUnloadNow = ComponentCanUnloadNow();

IUnknown* Identity(IUnknown* p) {
    IUnknown* unknown = nullptr;
    EXPECT_EQ(p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    unknown->Release();
    return unknown;
}

TEST(Identity, AnswersItsFourInterfacesWithOneIdentity) {
    auto io = CreateFormattedIO();
    ASSERT_TRUE(io);
    IUnknown* identity = Identity(io.get());
    for (const IID* iid :
         {&IID_IUnknown, &IID_FormattedIO, &IID_ISupportErrorInfo, &IID_IProvideClassInfo2}) {
        IUnknown* p = nullptr;
        ASSERT_EQ(io->QueryInterface(*iid, reinterpret_cast<void**>(&p)), S_OK);
        EXPECT_EQ(Identity(p), identity);
        p->Release();
    }
}

TEST(Identity, RefusesEveryOtherInterface) {
    auto io = CreateFormattedIO();
    ASSERT_TRUE(io);
    for (const IID* iid : {&IID_IProvideClassInfo, &IID_IDispatch, &IID_IMarshal,
                           &IID_MessageResource, &IID_IClassFactory, &IID_IErrorInfo}) {
        void* p = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(io->QueryInterface(*iid, &p), E_NOINTERFACE);
        EXPECT_EQ(p, nullptr);
    }
    EXPECT_EQ(io->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST(Identity, SupportsErrorInfoForFormattedIOOnly) {
    auto io = CreateFormattedIO();
    com_ptr<ISupportErrorInfo> support;
    ASSERT_EQ(io.query(IID_ISupportErrorInfo, support), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_FormattedIO), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IUnknown), S_FALSE);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_MessageResource), S_FALSE);
}

TEST(Identity, ClassInfoIsTheCoclassLoadedOnceForAllObjects) {
    TemporaryRegistry registry;  // nothing registered: the module's own resource serves
    auto first = CreateFormattedIO();
    auto second = CreateFormattedIO();
    com_ptr<IProvideClassInfo2> a, b;
    ASSERT_EQ(first.query(IID_IProvideClassInfo2, a), S_OK);
    ASSERT_EQ(second.query(IID_IProvideClassInfo2, b), S_OK);
    EXPECT_EQ(a->GetClassInfo(nullptr), E_POINTER);
    com_ptr<ITypeInfo> infoA, infoB;
    ASSERT_EQ(a->GetClassInfo(infoA.put()), S_OK);
    ASSERT_EQ(b->GetClassInfo(infoB.put()), S_OK);
    EXPECT_EQ(infoA.get(), infoB.get());
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(infoA->GetTypeAttr(&attr), S_OK);
    EXPECT_TRUE(IsEqualGUID(attr->guid, CLSID_FmtdIOCls));
    EXPECT_EQ(attr->typekind, TKIND_COCLASS);
    infoA->ReleaseTypeAttr(attr);
}

TEST(Identity, GetGuidAlwaysFailsWithZeros) {
    auto io = CreateFormattedIO();
    com_ptr<IProvideClassInfo2> info;
    ASSERT_EQ(io.query(IID_IProvideClassInfo2, info), S_OK);
    EXPECT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, nullptr), E_POINTER);
    for (DWORD kind : {DWORD{GUIDKIND_DEFAULT_SOURCE_DISP_IID}, DWORD{0}, DWORD{7}}) {
        GUID guid = IID_FormattedIO;
        EXPECT_EQ(info->GetGUID(kind, &guid), E_FAIL);
        EXPECT_TRUE(IsEqualGUID(guid, GUID{}));
    }
}

TEST(Identity, ReferenceCountsAreReturned) {
    auto io = CreateFormattedIO();
    EXPECT_EQ(io->AddRef(), 2u);
    EXPECT_EQ(io->Release(), 1u);
}

// An outer object that counts what the inner object delegates to it.
class Outer final : public IUnknown {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        ++queries;
        if (IsEqualIID(riid, IID_IUnknown)) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }
    IUnknown* inner = nullptr;
    int refs = 1;
    int queries = 0;
};

com_ptr<IClassFactory> Factory() {
    com_ptr<IClassFactory> factory;
    EXPECT_EQ(DllGetClassObject(CLSID_FmtdIOCls, IID_IClassFactory, factory.put_void()), S_OK);
    return factory;
}

TEST(Aggregation, OuterMayAskOnlyForIUnknown) {
    Outer outer;
    void* p = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(Factory()->CreateInstance(&outer, IID_FormattedIO, &p), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(outer.refs, 1);
}

TEST(Aggregation, InterfacesDelegateToTheOuterObjectAndTheInnerOwnsTheLifetime) {
    const HRESULT before = DllCanUnloadNow();
    Outer outer;
    IUnknown* inner = nullptr;
    ASSERT_EQ(Factory()->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)),
              S_OK);
    outer.inner = inner;
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);

    FormattedIO* io = nullptr;
    ASSERT_EQ(inner->QueryInterface(IID_FormattedIO, reinterpret_cast<void**>(&io)), S_OK);
    EXPECT_EQ(outer.refs, 2);  // the reference handed out is the outer object's
    io->AddRef();
    EXPECT_EQ(outer.refs, 3);
    io->Release();
    // QueryInterface through an inner interface goes to the outer object.
    const int queries = outer.queries;
    IUnknown* viaIO = nullptr;
    ASSERT_EQ(io->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaIO)), S_OK);
    EXPECT_EQ(viaIO, &outer);
    EXPECT_EQ(outer.queries, queries + 1);
    viaIO->Release();
    // The interfaces still work.
    VARIANT_BOOL big = 0;
    EXPECT_EQ(io->get_BigEndian(&big), S_OK);
    EXPECT_EQ(big, VARIANT_TRUE);
    io->Release();
    EXPECT_EQ(outer.refs, 1);

    // The inner unknown answers the object's own interfaces, itself for IUnknown.
    IUnknown* self = nullptr;
    ASSERT_EQ(inner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&self)), S_OK);
    EXPECT_EQ(self, inner);
    self->Release();
    void* none = nullptr;
    EXPECT_EQ(inner->QueryInterface(IID_IDispatch, &none), E_NOINTERFACE);

    EXPECT_EQ(inner->Release(), 0u);
    EXPECT_EQ(DllCanUnloadNow(), before);
}

TEST(ClassObject, IsHandedOutForFmtdIOClsOnly) {
    void* p = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(DllGetClassObject(IID_FormattedIO, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(DllGetClassObject(CLSID_FmtdIOCls, IID_IClassFactory, nullptr), E_POINTER);
    p = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(DllGetClassObject(CLSID_FmtdIOCls, IID_FormattedIO, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
}

TEST(ClassObject, IsOneObject) {
    com_ptr<IClassFactory> a = Factory(), b = Factory();
    EXPECT_EQ(a.get(), b.get());
    com_ptr<IUnknown> unknown;
    EXPECT_EQ(DllGetClassObject(CLSID_FmtdIOCls, IID_IUnknown, unknown.put_void()), S_OK);
    EXPECT_EQ(static_cast<IUnknown*>(a.get()), unknown.get());
}

TEST(ClassObject, CreateInstanceRefusesWhatTheObjectDoesNotAnswer) {
    const HRESULT before = DllCanUnloadNow();
    void* p = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(Factory()->CreateInstance(nullptr, IID_IDispatch, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(Factory()->CreateInstance(nullptr, IID_FormattedIO, nullptr), E_POINTER);
    EXPECT_EQ(DllCanUnloadNow(), before);
}

TEST(ClassObject, ModuleStaysWhileObjectsOrServerLocksRemain) {
    ASSERT_EQ(DllCanUnloadNow(), S_OK);
    auto factory = Factory();
    // Holding the class object alone does not keep the module.
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    {
        auto io = CreateFormattedIO();
        auto other = CreateFormattedIO();
        EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
        io.reset();
        EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    }
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

}  // namespace
}  // namespace qf::test

// SAFEARRAY behaviour beyond the recorded scenarios. Expected values come from
// the platform's answers in tests/data/oracle/platform_probe.txt (section
// "sa" and "extra") unless a case names a deviation of platform_deviations.h.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "quillform/holders.h"
#include "tests/platform/counting_record_info.h"
#include "tests/platform/counting_unknown.h"
#include "tests/support/oracle_print.h"

namespace {

using qf::unique_safearray;
using qf::test::CountingRecordInfo;
using qf::test::CountingUnknown;
using qf::test::printArray;

constexpr USHORT kHaveVartype = FADF_HAVEVARTYPE;

unique_safearray vectorOf(VARTYPE vt, ULONG n, LONG lb = 0) {
    return unique_safearray(SafeArrayCreateVector(vt, lb, n));
}

unique_safearray i4Array(std::initializer_list<LONG> values, LONG lb = 0) {
    SAFEARRAYBOUND bound = {static_cast<ULONG>(values.size()), lb};
    unique_safearray a(SafeArrayCreate(VT_I4, 1, &bound));
    LONG i = lb;
    for (LONG v : values) {
        EXPECT_EQ(SafeArrayPutElement(a.get(), &i, &v), S_OK);
        ++i;
    }
    return a;
}

TEST(SafeArrayDescriptor, AllocDescriptorExRecordsTheTypeAsGiven) {
    const struct {
        VARTYPE vt;
        USHORT features;
        ULONG cbElements;
        VARTYPE reported;
    } cases[] = {
        {VT_I4, kHaveVartype, 4, VT_I4},
        {VT_BSTR, kHaveVartype, 8, VT_BSTR},  // no FADF_BSTR: the caller's to set
        {VT_UNKNOWN, FADF_HAVEIID, 8, VT_UNKNOWN},
        {VT_DISPATCH, FADF_HAVEIID, 8, VT_UNKNOWN},  // no FADF_DISPATCH, so reported as IUnknown
        {VT_VARIANT, kHaveVartype, 24, VT_VARIANT},
        {VT_RECORD, FADF_RECORD, 32, VT_RECORD},
        {VT_EMPTY, kHaveVartype, 0, VT_EMPTY},
        {15, kHaveVartype, 0, 15},
        {VT_DECIMAL, kHaveVartype, 16, VT_DECIMAL},
        {VT_BYREF | VT_I4, kHaveVartype, 0, VT_BYREF | VT_I4},
        {VT_VOID, kHaveVartype, 0, VT_VOID},
        {VT_INT_PTR, kHaveVartype, 8, VT_INT_PTR},
        {VT_UINT_PTR, kHaveVartype, 8, VT_UINT_PTR},
        {VT_LPSTR, kHaveVartype, 0, VT_LPSTR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vt);
        SAFEARRAY* sa = nullptr;
        ASSERT_EQ(SafeArrayAllocDescriptorEx(c.vt, 1, &sa), S_OK);
        EXPECT_EQ(sa->fFeatures, c.features);
        EXPECT_EQ(sa->cbElements, c.cbElements);
        EXPECT_EQ(sa->pvData, nullptr);
        VARTYPE vt = 0xAAAA;
        EXPECT_EQ(SafeArrayGetVartype(sa, &vt), S_OK);
        EXPECT_EQ(vt, c.reported);
        EXPECT_EQ(SafeArrayDestroyDescriptor(sa), S_OK);
    }
}

TEST(SafeArrayDescriptor, AllocDescriptorLimits) {
    SAFEARRAY* sa = reinterpret_cast<SAFEARRAY*>(1);
    EXPECT_EQ(SafeArrayAllocDescriptor(0, &sa), E_INVALIDARG);
    EXPECT_EQ(SafeArrayAllocDescriptor(65536, &sa), E_INVALIDARG);
    EXPECT_EQ(SafeArrayAllocDescriptor(1, nullptr), E_POINTER);
    ASSERT_EQ(SafeArrayAllocDescriptor(65535, &sa), S_OK);
    EXPECT_EQ(sa->cDims, 65535);
    EXPECT_EQ(SafeArrayDestroyDescriptor(sa), S_OK);
}

TEST(SafeArrayDescriptor, AllocDataOnAClientDescribedArray) {
    SAFEARRAY* sa = nullptr;
    ASSERT_EQ(SafeArrayAllocDescriptor(1, &sa), S_OK);
    EXPECT_EQ(sa->fFeatures, 0);
    EXPECT_EQ(sa->cbElements, 0u);
    VARTYPE vt;
    EXPECT_EQ(SafeArrayGetVartype(sa, &vt), E_INVALIDARG);
    // Even zero bytes of data give a data pointer.
    EXPECT_EQ(SafeArrayAllocData(sa), S_OK);
    EXPECT_NE(sa->pvData, nullptr);
    sa->cbElements = 4;
    sa->rgsabound[0] = {3, 0};
    // Deviation 5: the data already there is released, not leaked.
    EXPECT_EQ(SafeArrayAllocData(sa), S_OK);
    ASSERT_NE(sa->pvData, nullptr);
    const LONG zero[3] = {};
    EXPECT_EQ(std::memcmp(sa->pvData, zero, sizeof zero), 0);
    EXPECT_EQ(SafeArrayDestroy(sa), S_OK);
}

TEST(SafeArrayCreate, VectorsAndArraysOfTheOtherTypes) {
    SAFEARRAYBOUND two = {2, 0};
    const struct {
        SAFEARRAY* sa;
        USHORT features;  // 0: creation refused
    } cases[] = {
        {SafeArrayCreate(VT_UINT_PTR, 1, &two), kHaveVartype},
        {SafeArrayCreate(VT_LPSTR, 1, &two), 0},
        {SafeArrayCreate(VT_FILETIME, 1, &two), 0},
        {SafeArrayCreateVector(VT_BSTR, 0, 2), 0x2180},
        {SafeArrayCreateVector(VT_UNKNOWN, 0, 2), 0x2240},
        {SafeArrayCreateVector(VT_VARIANT, 0, 2), 0x2880},
        {SafeArrayCreateVector(VT_EMPTY, 0, 2), 0},
        {SafeArrayCreateVector(VT_RECORD, 0, 2), 0},
        {SafeArrayCreateVector(VT_BYREF | VT_I4, 0, 2), 0},
    };
    for (const auto& c : cases) {
        unique_safearray a(c.sa);
        EXPECT_EQ(a ? a.get()->fFeatures : 0, c.features);
    }
}

TEST(SafeArrayCreate, SizesThatOverflowAreRefused) {
    SAFEARRAYBOUND huge[2] = {{0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_VARIANT, 2, huge), nullptr);
    SAFEARRAYBOUND three[3] = {{0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}, {2, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_UI1, 3, three), nullptr);
}

TEST(SafeArrayCreate, NumbersLiveInTheDescriptorsBlock) {
    // One allocation per array: the data follows the descriptor, rounded up
    // to 16 bytes, as in the platform's vectors.
    SAFEARRAYBOUND one = {1000, 0};
    unique_safearray a(SafeArrayCreate(VT_UI1, 1, &one));
    ASSERT_TRUE(a);
    EXPECT_EQ(static_cast<BYTE*>(a.get()->pvData), reinterpret_cast<BYTE*>(a.get()) + 32);
    unique_safearray copy;
    ASSERT_EQ(SafeArrayCopy(a.get(), copy.put()), S_OK);
    EXPECT_EQ(static_cast<BYTE*>(copy.get()->pvData), reinterpret_cast<BYTE*>(copy.get()) + 32);
    SAFEARRAYBOUND two[2] = {{2, 0}, {3, 0}};
    unique_safearray b(SafeArrayCreate(VT_R8, 2, two));
    EXPECT_EQ(static_cast<BYTE*>(b.get()->pvData), reinterpret_cast<BYTE*>(b.get()) + 48);
    // Fresh arrays are zero.
    const BYTE* data = static_cast<const BYTE*>(a.get()->pvData);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(data[i], 0) << i;
}

// A block freed by SafeArrayDestroy may serve the thread's next array: what the
// old array held never shows through, whatever kind of descriptor comes next.
TEST(SafeArrayCreate, AnArrayAfterADestroyedOneStartsAsNew) {
    for (int round = 0; round < 3; ++round) {
        SAFEARRAY* old = SafeArrayCreateVector(VT_UI1, 7, 1000);
        ASSERT_TRUE(old);
        std::memset(old->pvData, 0xA5, 1000);
        old->fFeatures |= FADF_HAVEIID;
        std::memset(reinterpret_cast<BYTE*>(old) - 16, 0xA5, 16);
        ASSERT_EQ(SafeArrayDestroy(old), S_OK);

        unique_safearray smaller = vectorOf(VT_UI1, 100);
        ASSERT_TRUE(smaller);
        EXPECT_EQ(smaller.get()->rgsabound[0].lLbound, 0);
        EXPECT_EQ(smaller.get()->cLocks, 0u);
        VARTYPE vt = VT_EMPTY;
        EXPECT_EQ(SafeArrayGetVartype(smaller.get(), &vt), S_OK);
        EXPECT_EQ(vt, VT_UI1);
        const BYTE* data = static_cast<const BYTE*>(smaller.get()->pvData);
        for (int i = 0; i < 100; ++i) ASSERT_EQ(data[i], 0) << i;
        smaller.reset();

        SAFEARRAY* descriptor = nullptr;
        ASSERT_EQ(SafeArrayAllocDescriptor(1, &descriptor), S_OK);
        EXPECT_EQ(descriptor->pvData, nullptr);
        EXPECT_EQ(descriptor->fFeatures, 0);
        EXPECT_EQ(descriptor->cbElements, 0u);
        EXPECT_EQ(SafeArrayDestroyDescriptor(descriptor), S_OK);

        SAFEARRAYBOUND two[2] = {{40, 0}, {30, 1}};
        unique_safearray bigger(SafeArrayCreate(VT_R8, 2, two));
        ASSERT_TRUE(bigger);
        const auto* values = static_cast<const double*>(bigger.get()->pvData);
        for (int i = 0; i < 1200; ++i) ASSERT_EQ(values[i], 0.0) << i;
    }
}

TEST(SafeArrayNullPointers, ArgumentsTheFunctionsRefuse) {
    auto a = i4Array({1, 2, 3});
    LONG i = 0, value = 0;
    void* pv = nullptr;
    VARTYPE vt;
    SAFEARRAY* out = nullptr;
    const struct {
        const char* call;
        HRESULT got, want;
    } cases[] = {
        {"GetElement(pv=NULL)", SafeArrayGetElement(a.get(), &i, nullptr), E_INVALIDARG},
        {"PutElement(indices=NULL)", SafeArrayPutElement(a.get(), nullptr, &value), E_INVALIDARG},
        {"PtrOfIndex(out=NULL)", SafeArrayPtrOfIndex(a.get(), &i, nullptr), E_INVALIDARG},
        {"PtrOfIndex(indices=NULL)", SafeArrayPtrOfIndex(a.get(), nullptr, &pv), E_INVALIDARG},
        {"GetLBound(out=NULL)", SafeArrayGetLBound(a.get(), 1, nullptr), E_INVALIDARG},
        {"AccessData(out=NULL)", SafeArrayAccessData(a.get(), nullptr), E_INVALIDARG},
        {"GetVartype(out=NULL)", SafeArrayGetVartype(a.get(), nullptr), E_INVALIDARG},
        {"GetVartype(NULL)", SafeArrayGetVartype(nullptr, &vt), E_INVALIDARG},
        {"Lock(NULL)", SafeArrayLock(nullptr), E_INVALIDARG},
        {"Unlock(NULL)", SafeArrayUnlock(nullptr), E_INVALIDARG},
        {"DestroyData(NULL)", SafeArrayDestroyData(nullptr), E_INVALIDARG},
        {"DestroyDescriptor(NULL)", SafeArrayDestroyDescriptor(nullptr), S_OK},
        {"AllocData(NULL)", SafeArrayAllocData(nullptr), E_INVALIDARG},
        {"Copy(out=NULL)", SafeArrayCopy(a.get(), nullptr), E_INVALIDARG},
        {"CopyData(NULL, a)", SafeArrayCopyData(nullptr, a.get()), E_INVALIDARG},
        {"Redim(bound=NULL)", SafeArrayRedim(a.get(), nullptr), E_INVALIDARG},
        {"Redim(NULL)", SafeArrayRedim(nullptr, nullptr), E_INVALIDARG},
        // Deviation 4: the platform crashes on this one.
        {"PutElement(I4, pv=NULL)", SafeArrayPutElement(a.get(), &i, nullptr), E_INVALIDARG},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.call;
    EXPECT_EQ(SafeArrayCopy(nullptr, &out), S_OK);
    EXPECT_EQ(out, nullptr);
}

TEST(SafeArrayNullPointers, ADescriptorWithoutData) {
    // Deviation 4: the platform crashes on these.
    SAFEARRAY* sa = nullptr;
    ASSERT_EQ(SafeArrayAllocDescriptorEx(VT_I4, 1, &sa), S_OK);
    sa->rgsabound[0].cElements = 2;
    LONG i = 0, value = 5;
    EXPECT_EQ(SafeArrayPutElement(sa, &i, &value), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetElement(sa, &i, &value), E_INVALIDARG);
    SAFEARRAYBOUND bound = {4, 1};
    EXPECT_EQ(SafeArrayRedim(sa, &bound), S_OK);
    EXPECT_EQ(sa->rgsabound[0].cElements, 4u);
    EXPECT_EQ(sa->pvData, nullptr);
    EXPECT_EQ(SafeArrayDestroy(sa), S_OK);
}

TEST(SafeArrayLocks, CountUpTo65535) {
    auto a = i4Array({1});
    ULONG n = 0;
    while (n < 70000 && SafeArrayLock(a.get()) == S_OK) ++n;
    EXPECT_EQ(n, 65535u);
    EXPECT_EQ(SafeArrayLock(a.get()), E_UNEXPECTED);
    EXPECT_EQ(a.get()->cLocks, 65535u);
    LONG i = 0, v;
    // Element access locks for the call, which a fully locked array refuses.
    EXPECT_EQ(SafeArrayGetElement(a.get(), &i, &v), E_UNEXPECTED);
    while (a.get()->cLocks) ASSERT_EQ(SafeArrayUnlock(a.get()), S_OK);
    EXPECT_EQ(SafeArrayUnlock(a.get()), E_UNEXPECTED);
}

TEST(SafeArrayLocks, ElementsMayBeWrittenWhileLocked) {
    auto a = i4Array({1, 2});
    ASSERT_EQ(SafeArrayLock(a.get()), S_OK);
    LONG i = 1, v = 3;
    EXPECT_EQ(SafeArrayPutElement(a.get(), &i, &v), S_OK);
    EXPECT_EQ(a.get()->cLocks, 1u);
    EXPECT_EQ(SafeArrayDestroy(a.get()), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayDestroyDescriptor(a.get()), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnlock(a.get()), S_OK);
    EXPECT_EQ(printArray(a.get()), "array(I4;0..1)[1,3]");
}

TEST(SafeArrayVector, DataDestroyedStaysInPlaceMarked) {
    auto v = vectorOf(VT_I4, 3);
    SAFEARRAY* sa = v.get();
    void* inlineData = sa->pvData;
    EXPECT_EQ(static_cast<BYTE*>(inlineData), reinterpret_cast<BYTE*>(sa) + 32);
    EXPECT_EQ(SafeArrayDestroyData(sa), S_OK);
    EXPECT_EQ(sa->fFeatures, 0x3080);
    EXPECT_EQ(sa->pvData, inlineData);
    EXPECT_EQ(SafeArrayAllocData(sa), S_OK);
    EXPECT_EQ(sa->fFeatures, 0x3080);
    EXPECT_NE(sa->pvData, inlineData);
    // Deviation 6: the block AllocData made is freed.
    EXPECT_EQ(SafeArrayDestroyData(sa), S_OK);
    EXPECT_EQ(sa->pvData, nullptr);
}

TEST(SafeArrayVector, RedimMovesTheDataOut) {
    auto v = vectorOf(VT_I4, 3);
    for (LONG i = 0; i < 3; ++i) {
        LONG x = i + 1;
        SafeArrayPutElement(v.get(), &i, &x);
    }
    void* inlineData = v.get()->pvData;
    SAFEARRAYBOUND five = {5, 0}, two = {2, 0};
    EXPECT_EQ(SafeArrayRedim(v.get(), &five), S_OK);
    EXPECT_NE(v.get()->pvData, inlineData);
    EXPECT_EQ(v.get()->fFeatures, 0x2080);
    EXPECT_EQ(printArray(v.get()), "array(I4;0..4)[1,2,3,0,0]");
    EXPECT_EQ(SafeArrayRedim(v.get(), &two), S_OK);
    EXPECT_EQ(printArray(v.get()), "array(I4;0..1)[1,2]");
    unique_safearray copy;
    ASSERT_EQ(SafeArrayCopy(v.get(), copy.put()), S_OK);
    EXPECT_EQ(copy.get()->fFeatures, kHaveVartype);
    EXPECT_EQ(printArray(copy.get()), "array(I4;0..1)[1,2]");
}

TEST(SafeArrayData, DestroyDataOfACreatedArray) {
    auto a = i4Array({1, 2, 3});
    EXPECT_EQ(SafeArrayDestroyData(a.get()), S_OK);
    EXPECT_EQ(a.get()->pvData, nullptr);
    EXPECT_EQ(a.get()->fFeatures, kHaveVartype);
    EXPECT_EQ(SafeArrayDestroyData(a.get()), S_OK);
    // A copy of an array without data has data of its own, zeroed.
    unique_safearray copy;
    ASSERT_EQ(SafeArrayCopy(a.get(), copy.put()), S_OK);
    EXPECT_EQ(printArray(copy.get()), "array(I4;0..2)[0,0,0]");
}

// A descriptor a client built in its own memory, holding its own data.
struct ClientArray {
    ClientArray(USHORT features) {
        std::memset(&sa, 0, sizeof sa);
        sa.cDims = 1;
        sa.cbElements = 4;
        sa.pvData = data;
        sa.rgsabound[0].cElements = 3;
        sa.fFeatures = features;
    }
    SAFEARRAY sa;
    LONG data[3] = {1, 2, 3};
};

TEST(SafeArrayClientDescriptor, CopiesDropHowTheMemoryIsHeld) {
    for (USHORT features : {USHORT{FADF_STATIC}, USHORT{0}, USHORT{FADF_AUTO},
                            USHORT{FADF_EMBEDDED | FADF_FIXEDSIZE}}) {
        ClientArray client(features);
        unique_safearray copy;
        ASSERT_EQ(SafeArrayCopy(&client.sa, copy.put()), S_OK);
        EXPECT_EQ(copy.get()->fFeatures, 0) << features;
        VARTYPE vt;
        EXPECT_EQ(SafeArrayGetVartype(copy.get(), &vt), E_INVALIDARG);
        LONG i = 2, v = 0;
        EXPECT_EQ(SafeArrayGetElement(copy.get(), &i, &v), S_OK);
        EXPECT_EQ(v, 3);
    }
}

TEST(SafeArrayClientDescriptor, StaticDataIsEmptiedNotFreed) {
    ClientArray client(FADF_STATIC);
    LONG i = 1, v = 0;
    EXPECT_EQ(SafeArrayGetElement(&client.sa, &i, &v), S_OK);
    EXPECT_EQ(v, 2);
    EXPECT_EQ(SafeArrayDestroyData(&client.sa), S_OK);
    EXPECT_EQ(client.sa.pvData, client.data);
    EXPECT_EQ(client.data[0] | client.data[1] | client.data[2], 0);
}

TEST(SafeArrayClientDescriptor, Redim) {
    ClientArray fixed(FADF_STATIC | FADF_FIXEDSIZE);
    SAFEARRAYBOUND two = {2, 0}, four = {4, 0};
    EXPECT_EQ(SafeArrayRedim(&fixed.sa, &two), DISP_E_ARRAYISLOCKED);
    ClientArray client(FADF_STATIC);
    EXPECT_EQ(SafeArrayRedim(&client.sa, &two), S_OK);
    EXPECT_EQ(client.sa.pvData, client.data);
    EXPECT_EQ(client.sa.rgsabound[0].cElements, 2u);
    // Deviation 7: growing moves the data into a block the array owns.
    EXPECT_EQ(SafeArrayRedim(&client.sa, &four), S_OK);
    EXPECT_NE(client.sa.pvData, client.data);
    EXPECT_EQ(client.sa.fFeatures, 0);
    const LONG want[4] = {1, 2, 0, 0};
    EXPECT_EQ(std::memcmp(client.sa.pvData, want, sizeof want), 0);
    EXPECT_EQ(SafeArrayDestroyData(&client.sa), S_OK);
    EXPECT_EQ(client.sa.pvData, nullptr);
    // A descriptor without dimensions is left alone.
    SAFEARRAY zeroed;
    std::memset(&zeroed, 0, sizeof zeroed);
    EXPECT_EQ(SafeArrayRedim(&zeroed, &four), S_OK);
}

TEST(SafeArrayClientDescriptor, VartypeComesOnlyFromTheHiddenFields) {
    const struct {
        USHORT features;
        HRESULT hr;
        VARTYPE vt;
    } cases[] = {
        {FADF_BSTR, E_INVALIDARG, 0xAAAA},    {FADF_VARIANT, E_INVALIDARG, 0xAAAA},
        {FADF_UNKNOWN, E_INVALIDARG, 0xAAAA}, {FADF_DISPATCH, E_INVALIDARG, 0xAAAA},
        {FADF_HAVEIID, S_OK, VT_UNKNOWN},     {FADF_HAVEIID | FADF_DISPATCH, S_OK, VT_DISPATCH},
        {FADF_RECORD, S_OK, VT_RECORD},       {FADF_STATIC, E_INVALIDARG, 0xAAAA},
    };
    for (const auto& c : cases) {
        struct {
            GUID iid;
            SAFEARRAY sa;
        } w;
        std::memset(&w, 0, sizeof w);
        w.sa.cDims = 1;
        w.sa.fFeatures = c.features;
        VARTYPE vt = 0xAAAA;
        EXPECT_EQ(SafeArrayGetVartype(&w.sa, &vt), c.hr) << c.features;
        EXPECT_EQ(vt, c.vt) << c.features;
    }
}

TEST(SafeArrayCopyData, ShapesAndTypesMustAgree) {
    SAFEARRAYBOUND three = {3, 0}, four = {4, 0}, threeFrom1 = {3, 1};
    auto a = i4Array({1, 2, 3});
    unique_safearray b(SafeArrayCreate(VT_I4, 1, &three)), c(SafeArrayCreate(VT_I4, 1, &four)),
        e(SafeArrayCreate(VT_I4, 1, &threeFrom1)), f(SafeArrayCreate(VT_I2, 1, &three)),
        g(SafeArrayCreate(VT_BSTR, 1, &three));
    EXPECT_EQ(SafeArrayCopyData(a.get(), b.get()), S_OK);
    EXPECT_EQ(printArray(b.get()), "array(I4;0..2)[1,2,3]");
    EXPECT_EQ(SafeArrayCopyData(a.get(), c.get()), E_INVALIDARG);
    EXPECT_EQ(SafeArrayCopyData(c.get(), a.get()), E_INVALIDARG);
    EXPECT_EQ(SafeArrayCopyData(a.get(), e.get()), S_OK);  // lower bounds may differ
    EXPECT_EQ(printArray(e.get()), "array(I4;1..3)[1,2,3]");
    EXPECT_EQ(SafeArrayCopyData(a.get(), f.get()), E_INVALIDARG);
    EXPECT_EQ(printArray(f.get()), "array(I2;0..2)[0,0,0]");
    EXPECT_EQ(SafeArrayCopyData(a.get(), g.get()), E_INVALIDARG);
    // Locks do not matter.
    SafeArrayLock(b.get());
    SafeArrayLock(a.get());
    EXPECT_EQ(SafeArrayCopyData(a.get(), b.get()), S_OK);
    SafeArrayUnlock(a.get());
    SafeArrayUnlock(b.get());
}

TEST(SafeArrayCopyData, StringsAreReplacedAndNullsStayNull) {
    SAFEARRAYBOUND three = {3, 0};
    unique_safearray src(SafeArrayCreate(VT_BSTR, 1, &three)),
        dst(SafeArrayCreate(VT_BSTR, 1, &three));
    qf::unique_bstr one(SysAllocString(u"one")), old(SysAllocString(u"old"));
    LONG i = 0;
    SafeArrayPutElement(src.get(), &i, one.get());
    i = 2;
    SafeArrayPutElement(dst.get(), &i, old.get());  // released by the copy
    EXPECT_EQ(SafeArrayCopyData(src.get(), dst.get()), S_OK);
    EXPECT_EQ(printArray(dst.get()), "array(BSTR;0..2)[\"one\",null,null]");
}

TEST(SafeArrayRedim, TheLastDimensionChanges) {
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {3, 10}};
    unique_safearray a(SafeArrayCreate(VT_I4, 2, bounds));
    LONG ix[2];
    for (ix[0] = 0; ix[0] < 2; ++ix[0])
        for (ix[1] = 10; ix[1] < 13; ++ix[1]) {
            LONG v = ix[0] * 100 + ix[1];
            SafeArrayPutElement(a.get(), ix, &v);
        }
    SAFEARRAYBOUND bound = {4, 20};
    EXPECT_EQ(SafeArrayRedim(a.get(), &bound), S_OK);
    EXPECT_EQ(a.get()->rgsabound[0].cElements, 4u);
    EXPECT_EQ(a.get()->rgsabound[0].lLbound, 20);
    EXPECT_EQ(a.get()->rgsabound[1].cElements, 2u);
    EXPECT_EQ(printArray(a.get()), "array(I4;0..1;20..23)[10,110,11,111,12,112,0,0]");
}

TEST(SafeArrayRedim, NewElementsAreEmptyAndRemovedOnesReleased) {
    SAFEARRAYBOUND three = {3, 0}, five = {5, 0}, none = {0, 0};
    unique_safearray v(SafeArrayCreate(VT_VARIANT, 1, &three));
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_I4;
    x.lVal = 5;
    LONG i = 2;
    SafeArrayPutElement(v.get(), &i, &x);
    EXPECT_EQ(SafeArrayRedim(v.get(), &five), S_OK);
    EXPECT_EQ(printArray(v.get()),
              "array(VARIANT;0..4)[{vt=0(EMPTY) val=-},{vt=0(EMPTY) val=-},{vt=3(I4) val=5},"
              "{vt=0(EMPTY) val=-},{vt=0(EMPTY) val=-}]");
    unique_safearray s(SafeArrayCreate(VT_BSTR, 1, &three));
    qf::unique_bstr abc(SysAllocString(u"abc"));
    i = 0;
    SafeArrayPutElement(s.get(), &i, abc.get());
    EXPECT_EQ(SafeArrayRedim(s.get(), &none), S_OK);  // the string is freed
    EXPECT_EQ(printArray(s.get()), "array(BSTR;0..-1)[]");
}

TEST(SafeArrayElements, InterfacesAreCounted) {
    SAFEARRAYBOUND three = {3, 0}, one = {1, 0};
    unique_safearray u(SafeArrayCreate(VT_UNKNOWN, 1, &three));
    CountingUnknown f;
    LONG i = 2;
    EXPECT_EQ(SafeArrayPutElement(u.get(), &i, &f), S_OK);
    EXPECT_EQ(f.addRefs, 1);
    EXPECT_EQ(SafeArrayPutElement(u.get(), &i, &f), S_OK);  // replaces itself
    EXPECT_EQ(f.addRefs, 2);
    EXPECT_EQ(f.releases, 1);
    IUnknown* got = nullptr;
    EXPECT_EQ(SafeArrayGetElement(u.get(), &i, &got), S_OK);
    EXPECT_EQ(got, &f);
    EXPECT_EQ(f.addRefs, 3);
    got->Release();
    EXPECT_EQ(SafeArrayRedim(u.get(), &one), S_OK);
    EXPECT_EQ(f.releases, 3);
    i = 0;
    SafeArrayPutElement(u.get(), &i, &f);
    {
        unique_safearray copy;
        ASSERT_EQ(SafeArrayCopy(u.get(), copy.put()), S_OK);
        EXPECT_EQ(copy.get()->fFeatures, 0x0240);
        EXPECT_EQ(f.addRefs, 5);
    }
    EXPECT_EQ(f.releases, 4);
    EXPECT_EQ(SafeArrayPutElement(u.get(), &i, nullptr), S_OK);
    EXPECT_EQ(f.releases, 5);
    u.reset();
    EXPECT_EQ(f.refs, 1u);
}

TEST(SafeArrayElements, VariantElements) {
    SAFEARRAYBOUND two = {2, 0};
    unique_safearray a(SafeArrayCreate(VT_VARIANT, 1, &two));
    VARIANT v;
    VariantInit(&v);
    v.vt = 15;
    LONG i = 0;
    EXPECT_EQ(SafeArrayPutElement(a.get(), &i, &v), DISP_E_BADVARTYPE);
    v.vt = VT_BYREF | VT_VARIANT;
    v.pvarVal = nullptr;
    EXPECT_EQ(SafeArrayPutElement(a.get(), &i, &v), S_OK);  // references are not followed
    // The out VARIANT is not cleared: whatever it held is the caller's.
    CountingUnknown f;
    VARIANT out;
    out.vt = VT_UNKNOWN;
    out.punkVal = &f;
    i = 1;
    EXPECT_EQ(SafeArrayGetElement(a.get(), &i, &out), S_OK);
    EXPECT_EQ(out.vt, VT_EMPTY);
    EXPECT_EQ(f.releases, 0);
    out.vt = 15;
    EXPECT_EQ(SafeArrayGetElement(a.get(), &i, &out), S_OK);
    EXPECT_EQ(out.vt, VT_EMPTY);
}

TEST(SafeArrayElements, StringsKeepTheirByteLength) {
    SAFEARRAYBOUND two = {2, 0};
    unique_safearray a(SafeArrayCreate(VT_BSTR, 1, &two));
    qf::unique_bstr odd(SysAllocStringByteLen("abc", 3));
    LONG i = 0;
    ASSERT_EQ(SafeArrayPutElement(a.get(), &i, odd.get()), S_OK);
    qf::unique_bstr got;
    ASSERT_EQ(SafeArrayGetElement(a.get(), &i, got.put()), S_OK);
    EXPECT_NE(got.get(), odd.get());
    EXPECT_EQ(SysStringByteLen(got.get()), 3u);
    unique_safearray copy;
    ASSERT_EQ(SafeArrayCopy(a.get(), copy.put()), S_OK);
    ASSERT_EQ(SafeArrayGetElement(copy.get(), &i, got.put()), S_OK);
    EXPECT_EQ(SysStringByteLen(got.get()), 3u);
    EXPECT_EQ(std::memcmp(got.get(), "abc", 3), 0);
}

TEST(SafeArrayElements, RecordsGoThroughTheStoredDescription) {
    SAFEARRAY* sa = nullptr;
    ASSERT_EQ(SafeArrayAllocDescriptorEx(VT_RECORD, 1, &sa), S_OK);
    sa->cbElements = 8;
    sa->rgsabound[0] = {2, 0};
    ASSERT_EQ(SafeArrayAllocData(sa), S_OK);
    LONG i = 1;
    ULONGLONG value = 0x1122334455667788u, got = 0;
    // Without a description an element cannot be copied.
    EXPECT_EQ(SafeArrayPutElement(sa, &i, &value), E_INVALIDARG);
    CountingRecordInfo info;
    // The description goes to its documented place, just before the
    // descriptor, with a reference that the array releases.
    info.AddRef();
    IRecordInfo* stored = &info;
    std::memcpy(reinterpret_cast<BYTE*>(sa) - sizeof stored, &stored, sizeof stored);
    EXPECT_EQ(SafeArrayPutElement(sa, &i, &value), S_OK);
    EXPECT_EQ(SafeArrayGetElement(sa, &i, &got), S_OK);
    EXPECT_EQ(got, value);
    EXPECT_EQ(info.copies, 2);
    EXPECT_EQ(SafeArrayDestroy(sa), S_OK);
    EXPECT_EQ(info.clears, 2);
    EXPECT_EQ(info.refs, 1u);
}

TEST(SafeArrayBounds, IndicesNearTheLimits) {
    SAFEARRAYBOUND fromMin = {3, INT_MIN};
    unique_safearray a(SafeArrayCreate(VT_I4, 1, &fromMin));
    LONG ub = 0, i = INT_MIN, v = 7;
    EXPECT_EQ(SafeArrayGetUBound(a.get(), 1, &ub), S_OK);
    EXPECT_EQ(ub, INT_MIN + 2);
    EXPECT_EQ(SafeArrayPutElement(a.get(), &i, &v), S_OK);
    SAFEARRAYBOUND pastMax = {3, INT_MAX - 1};
    unique_safearray b(SafeArrayCreate(VT_I4, 1, &pastMax));
    EXPECT_EQ(SafeArrayGetUBound(b.get(), 1, &ub), S_OK);
    EXPECT_EQ(ub, INT_MIN);  // computed in 32 bits, as recorded
    i = INT_MAX;
    EXPECT_EQ(SafeArrayPutElement(b.get(), &i, &v), S_OK);  // deviation 8
    i = INT_MIN;
    EXPECT_EQ(SafeArrayPutElement(b.get(), &i, &v), DISP_E_BADINDEX);
}

}  // namespace

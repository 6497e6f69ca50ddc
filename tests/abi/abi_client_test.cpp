// A client that knows the component only through the platform's documented
// layouts and slot orders: its own declarations of the types, the interfaces
// as tables of function pointers, the platform library, and the built module
// loaded at run time. None of the project's headers are included
// (tests/abi/client_declarations.h is the client's own).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/abi/client_declarations.h"
#include "tests/support/data_path.h"
#include "tests/support/guard_pages.h"
#include "tests/support/loaded_module.h"

namespace {

// ---- The client's own declarations -----------------------------------------------

using namespace abi_client;

struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};
struct SAFEARRAY {
    std::uint16_t cDims, fFeatures;
    ULONG cbElements, cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
};
struct VARIANT {
    std::uint16_t vt, r1, r2, r3;
    union {
        std::int32_t lVal;
        double dblVal;
        void* p;
        struct {
            void* pvRecord;
            void* pRecInfo;
        } record;
    };
};
// 24 and 32 bytes on x64; the 32-bit DLL's interface and BSTR slots are 4
// bytes, its VARIANT 16 and its SAFEARRAY 24.
static_assert(sizeof(void*) == 8 || sizeof(void*) == 4);
static_assert(sizeof(VARIANT) == (sizeof(void*) == 8 ? 24 : 16));
static_assert(sizeof(SAFEARRAY) == (sizeof(void*) == 8 ? 32 : 24));
static_assert(sizeof(BSTR) == sizeof(void*));

constexpr HRESULT S_OK = 0, S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111);
constexpr HRESULT kDeviceError = static_cast<HRESULT>(0xBFFF0036);

const GUID IID_IUnknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const GUID IID_IClassFactory = {1, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const GUID IID_IErrorInfo = {
    0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
const GUID IID_ISupportErrorInfo = {
    0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

// FormattedIO slots.
enum : int {
    kGetIO = 3,
    kPutIO,
    kGetBigEndian,
    kPutBigEndian,
    kWriteString,
    kWriteNumber,
    kWriteList,
    kWriteIEEEBlock,
    kReadString,
    kReadNumber,
    kReadList,
    kReadIEEEBlock,
    kFlushWrite,
    kFlushRead,
    kSetBufferSize,
    kReserved1,
    kReserved2,
    kReserved3,
    kReserved4
};

extern "C" {
BSTR ABI_STDCALL SysAllocStringLen(const char16_t*, std::uint32_t);
void ABI_STDCALL SysFreeString(BSTR);
std::uint32_t ABI_STDCALL SysStringLen(BSTR);
SAFEARRAY* ABI_STDCALL SafeArrayCreateVector(std::uint16_t vt, LONG lower, ULONG count);
HRESULT ABI_STDCALL SafeArrayDestroy(SAFEARRAY*);
HRESULT ABI_STDCALL VariantClear(VARIANT* v);
HRESULT ABI_STDCALL CreateErrorInfo(void** create);
HRESULT ABI_STDCALL SetErrorInfo(ULONG, void* info);
HRESULT ABI_STDCALL GetErrorInfo(ULONG, void** info);
}

BSTR MakeBstr(const std::string& s) {
    std::u16string w(s.begin(), s.end());
    return SysAllocStringLen(w.data(), static_cast<std::uint32_t>(w.size()));
}
std::string FromBstr(BSTR s) {
    std::string out;
    for (std::uint32_t i = 0, n = SysStringLen(s); i < n; ++i)
        out.push_back(static_cast<char>(s[i]));
    return out;
}

struct ErrorFields {
    bool present = false;
    std::string description, source, helpFile;
    DWORD helpContext = 0;
    GUID iid{};
};
ErrorFields TakeError() {
    ErrorFields f;
    void* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info) return f;
    f.present = true;
    using GetGuidFn = HRESULT(ABI_STDCALL*)(void*, GUID*);
    using GetTextFn = HRESULT(ABI_STDCALL*)(void*, BSTR*);
    using GetContextFn = HRESULT(ABI_STDCALL*)(void*, DWORD*);
    Slot<GetGuidFn>(info, 3)(info, &f.iid);
    BSTR text = nullptr;
    Slot<GetTextFn>(info, 4)(info, &text);
    f.source = FromBstr(text);
    SysFreeString(text);
    Slot<GetTextFn>(info, 5)(info, &text);
    f.description = FromBstr(text);
    SysFreeString(text);
    Slot<GetTextFn>(info, 6)(info, &text);
    f.helpFile = FromBstr(text);
    SysFreeString(text);
    Slot<GetContextFn>(info, 7)(info, &f.helpContext);
    Release(info);
    return f;
}

// ---- A message resource built from its table -------------------------------------

// An instrument that answers *IDN? and echoes everything else, and can be told
// to fail its next Write with an error object of its own.
struct Instrument {
    void* const* table;
    LONG refs = 1;
    VARIANT_BOOL sendEnd = -1;
    LONG status = 0;
    std::string message, response;
    std::vector<std::pair<std::string, VARIANT_BOOL>> writes;
    bool failNextWrite = false;
};
Instrument& Self(void* o) {
    return *static_cast<Instrument*>(o);
}

HRESULT ABI_STDCALL InstrumentQuery(void* o, const GUID* iid, void** out) {
    *out = nullptr;
    if (!(*iid == IID_IUnknown) && !(*iid == IID_MessageResource)) return E_NOINTERFACE;
    ++Self(o).refs;
    *out = o;
    return S_OK;
}
ULONG ABI_STDCALL InstrumentAddRef(void* o) {
    return static_cast<ULONG>(++Self(o).refs);
}
ULONG ABI_STDCALL InstrumentRelease(void* o) {
    return static_cast<ULONG>(--Self(o).refs);
}
HRESULT ABI_STDCALL Unused(void*) {
    return E_NOTIMPL;
}
HRESULT ABI_STDCALL GetLastStatus(void* o, LONG* status) {
    *status = Self(o).status;
    return S_OK;
}
HRESULT ABI_STDCALL GetSendEnd(void* o, VARIANT_BOOL* v) {
    *v = Self(o).sendEnd;
    return S_OK;
}
HRESULT ABI_STDCALL PutSendEnd(void* o, VARIANT_BOOL v) {
    Self(o).sendEnd = v;
    return S_OK;
}
std::string Take(Instrument& in, LONG count) {
    std::string chunk = in.response.substr(0, static_cast<std::size_t>(count));
    in.response.erase(0, chunk.size());
    in.status = in.response.empty() ? 0 : 0x00040006;
    return chunk;
}
HRESULT ABI_STDCALL Read(void* o, LONG count, SAFEARRAY** out) {
    std::string chunk = Take(Self(o), count);
    SAFEARRAY* bytes = SafeArrayCreateVector(17, 0, static_cast<ULONG>(chunk.size()));
    if (!chunk.empty()) std::memcpy(bytes->pvData, chunk.data(), chunk.size());
    *out = bytes;
    return S_OK;
}
HRESULT ABI_STDCALL ReadAsString(void* o, LONG count, BSTR* out) {
    *out = MakeBstr(Take(Self(o), count));
    return S_OK;
}
HRESULT ABI_STDCALL Write(void* o, SAFEARRAY** buffer, LONG count, LONG* written) {
    Instrument& in = Self(o);
    const SAFEARRAY* bytes = *buffer;
    std::string sent(static_cast<const char*>(bytes->pvData), bytes->rgsabound[0].cElements);
    in.writes.emplace_back(sent, in.sendEnd);
    if (in.failNextWrite) {
        in.failNextWrite = false;
        void* create = nullptr;
        CreateErrorInfo(&create);
        using SetGuidFn = HRESULT(ABI_STDCALL*)(void*, const GUID*);
        using SetTextFn = HRESULT(ABI_STDCALL*)(void*, const char16_t*);
        using SetContextFn = HRESULT(ABI_STDCALL*)(void*, DWORD);
        Slot<SetGuidFn>(create, 3)(create, &IID_MessageResource);
        Slot<SetTextFn>(create, 4)(create, u"Instrument");
        Slot<SetTextFn>(create, 5)(create, u"device went away");
        Slot<SetTextFn>(create, 6)(create, u"/opt/instrument/help.chm");
        Slot<SetContextFn>(create, 7)(create, 88);
        void* info = nullptr;
        QueryInterface(create, IID_IErrorInfo, &info);
        SetErrorInfo(0, info);
        Release(info);
        Release(create);
        return kDeviceError;
    }
    *written = count;
    in.message += sent;
    if (in.sendEnd) {
        in.response = in.message == "*IDN?\n" ? "ACME,ABI Client,0,1\n" : in.message;
        in.message.clear();
    }
    return S_OK;
}

using AnyFn = void (*)();
template <class F>
void* Entry(F f) {
    return reinterpret_cast<void*>(reinterpret_cast<AnyFn>(f));
}
struct InstrumentTable {
    void* slots[38];
    InstrumentTable() {
        for (void*& s : slots) s = Entry(&Unused);
        slots[0] = Entry(&InstrumentQuery);
        slots[1] = Entry(&InstrumentAddRef);
        slots[2] = Entry(&InstrumentRelease);
        slots[17] = Entry(&GetLastStatus);
        slots[26] = Entry(&GetSendEnd);
        slots[27] = Entry(&PutSendEnd);
        slots[35] = Entry(&Read);
        slots[36] = Entry(&ReadAsString);
        slots[37] = Entry(&Write);
    }
};
const InstrumentTable kInstrumentTable;

// ---- The module ----------------------------------------------------------------------

using GetClassObjectFn = HRESULT(ABI_STDCALL*)(const GUID*, const GUID*, void**);
using CanUnloadFn = HRESULT(ABI_STDCALL*)();

class AbiTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string error;
        module = qf::test::OpenModule(qf::test::modulePath(), error);
        ASSERT_NE(module, nullptr) << error;
        getClassObject =
            reinterpret_cast<GetClassObjectFn>(qf::test::ModuleSymbol(module, "DllGetClassObject"));
        canUnload =
            reinterpret_cast<CanUnloadFn>(qf::test::ModuleSymbol(module, "DllCanUnloadNow"));
    }
    void SetUp() override {
        ASSERT_NE(getClassObject, nullptr);
        ASSERT_NE(canUnload, nullptr);
        TakeError();
        instrument.table = kInstrumentTable.slots;
    }

    void* Create() {
        void* factory = nullptr;
        EXPECT_EQ(getClassObject(&CLSID_FmtdIOCls, &IID_IClassFactory, &factory), S_OK);
        using CreateFn = HRESULT(ABI_STDCALL*)(void*, void*, const GUID*, void**);
        void* object = reinterpret_cast<void*>(0x1);  // poison
        EXPECT_EQ(Slot<CreateFn>(factory, 3)(factory, nullptr, &IID_FormattedIO, &object), S_OK);
        Release(factory);
        return object;
    }
    static std::string ModuleHelpFile() {
        return qf::test::DirectoryOf(
                   qf::test::ModuleFileOf(reinterpret_cast<const void*>(getClassObject))) +
               "instrcom.chm";
    }

    static inline void* module = nullptr;
    static inline GetClassObjectFn getClassObject = nullptr;
    static inline CanUnloadFn canUnload = nullptr;
    Instrument instrument;
};

TEST_F(AbiTest, ModuleHandsOutItsClassObjectOnly) {
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(getClassObject(&IID_FormattedIO, &IID_IClassFactory, &out),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(getClassObject(&CLSID_FmtdIOCls, &IID_IClassFactory, nullptr), E_POINTER);
    EXPECT_EQ(qf::test::ModuleSymbol(module, "DllMain"), nullptr);
    EXPECT_EQ(canUnload(), S_OK);
}

TEST_F(AbiTest, QueryAndResponseThroughTheTables) {
    void* io = Create();
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(canUnload(), S_FALSE);
    using PutIOFn = HRESULT(ABI_STDCALL*)(void*, void*);
    using WriteStringFn = HRESULT(ABI_STDCALL*)(void*, BSTR, VARIANT_BOOL);
    using ReadStringFn = HRESULT(ABI_STDCALL*)(void*, BSTR*);
    ASSERT_EQ(Slot<PutIOFn>(io, kPutIO)(io, &instrument), S_OK);

    BSTR query = MakeBstr("*IDN?");
    EXPECT_EQ(Slot<WriteStringFn>(io, kWriteString)(io, query, -1), S_OK);
    SysFreeString(query);
    ASSERT_EQ(instrument.writes.size(), 1u);
    EXPECT_EQ(instrument.writes[0].first, "*IDN?\n");
    EXPECT_EQ(instrument.writes[0].second, -1);

    BSTR response = reinterpret_cast<BSTR>(0x1);
    EXPECT_EQ(Slot<ReadStringFn>(io, kReadString)(io, &response), S_OK);
    EXPECT_EQ(FromBstr(response), "ACME,ABI Client,0,1\n");
    SysFreeString(response);

    // A message in two pieces with END switched off for the first.
    BSTR part = MakeBstr("VOLT 2");
    EXPECT_EQ(Slot<WriteStringFn>(io, kWriteString)(io, part, 0), S_OK);
    using FlushFn = HRESULT(ABI_STDCALL*)(void*, VARIANT_BOOL);
    EXPECT_EQ(Slot<FlushFn>(io, kFlushWrite)(io, 0), S_OK);
    EXPECT_EQ(Slot<WriteStringFn>(io, kWriteString)(io, part, -1), S_OK);
    SysFreeString(part);
    ASSERT_EQ(instrument.writes.size(), 3u);
    EXPECT_EQ(instrument.writes[1], (std::pair<std::string, VARIANT_BOOL>("VOLT 2", 0)));
    EXPECT_EQ(instrument.writes[2], (std::pair<std::string, VARIANT_BOOL>("VOLT 2\n", -1)));
    EXPECT_EQ(instrument.sendEnd, -1);

    // Each resize takes the slot after FlushRead.
    using SetSizeFn = HRESULT(ABI_STDCALL*)(void*, LONG, LONG);
    EXPECT_EQ(Slot<SetSizeFn>(io, kSetBufferSize)(io, 0x10, 4), S_OK);
    BSTR echo = MakeBstr("0123456789");
    EXPECT_EQ(Slot<WriteStringFn>(io, kWriteString)(io, echo, -1), S_OK);
    SysFreeString(echo);
    EXPECT_EQ(Slot<ReadStringFn>(io, kReadString)(io, &response), S_OK);
    EXPECT_EQ(FromBstr(response), "0123456789\n");
    SysFreeString(response);
    using FlushReadFn = HRESULT(ABI_STDCALL*)(void*);
    EXPECT_EQ(Slot<FlushReadFn>(io, kFlushRead)(io), S_OK);

    EXPECT_EQ(Release(io), 0u);
    EXPECT_EQ(instrument.refs, 1);
    EXPECT_EQ(canUnload(), S_OK);
}

TEST_F(AbiTest, NumbersListsAndBlocksReadBackThroughTheTables) {
    void* io = Create();
    using PutIOFn = HRESULT(ABI_STDCALL*)(void*, void*);
    using WriteStringFn = HRESULT(ABI_STDCALL*)(void*, BSTR, VARIANT_BOOL);
    using ReadNumberFn = HRESULT(ABI_STDCALL*)(void*, std::int32_t, VARIANT_BOOL, VARIANT*);
    using ReadListFn = HRESULT(ABI_STDCALL*)(void*, std::int32_t, BSTR, VARIANT*);
    using ReadIEEEBlockFn =
        HRESULT(ABI_STDCALL*)(void*, std::int32_t, VARIANT_BOOL, VARIANT_BOOL, VARIANT*);
    ASSERT_EQ(Slot<PutIOFn>(io, kPutIO)(io, &instrument), S_OK);
    auto echo = [&](const char* text) {
        BSTR message = MakeBstr(text);
        EXPECT_EQ(Slot<WriteStringFn>(io, kWriteString)(io, message, -1), S_OK);
        SysFreeString(message);
    };

    echo("1.5;-2,4E1");
    VARIANT result{};
    result.vt = 0xFFFF;  // poison: an out VARIANT may arrive uninitialised
    ASSERT_EQ(Slot<ReadListFn>(io, kReadList)(io, 5, nullptr, &result), S_OK);
    ASSERT_EQ(result.vt, 0x2000 | 5);
    const SAFEARRAY* list = static_cast<const SAFEARRAY*>(result.p);
    EXPECT_EQ(list->cDims, 1);
    EXPECT_EQ(list->cbElements, 8u);
    EXPECT_EQ(list->rgsabound[0].lLbound, 0);
    ASSERT_EQ(list->rgsabound[0].cElements, 3u);
    const double* values = static_cast<const double*>(list->pvData);
    EXPECT_EQ(values[0], 1.5);
    EXPECT_EQ(values[1], -2.0);
    EXPECT_EQ(values[2], 40.0);
    EXPECT_EQ(VariantClear(&result), S_OK);

    echo("+1.25E+01,7");
    ASSERT_EQ(Slot<ReadNumberFn>(io, kReadNumber)(io, 5, -1, &result), S_OK);
    EXPECT_EQ(result.vt, 5);
    EXPECT_EQ(result.dblVal, 12.5);

    echo("#14ABCD");
    ASSERT_EQ(Slot<ReadIEEEBlockFn>(io, kReadIEEEBlock)(io, 2, -1, -1, &result), S_OK);
    ASSERT_EQ(result.vt, 0x2000 | 2);
    const SAFEARRAY* block = static_cast<const SAFEARRAY*>(result.p);
    ASSERT_EQ(block->rgsabound[0].cElements, 2u);
    EXPECT_EQ(static_cast<const std::int16_t*>(block->pvData)[0], 0x4142);
    EXPECT_EQ(static_cast<const std::int16_t*>(block->pvData)[1], 0x4344);
    EXPECT_EQ(VariantClear(&result), S_OK);

    // A failure leaves the out VARIANT empty and an error object behind.
    echo("1,x");
    result.vt = 0xFFFF;
    EXPECT_EQ(Slot<ReadListFn>(io, kReadList)(io, 3, nullptr, &result),
              static_cast<HRESULT>(0x80040041));
    EXPECT_EQ(result.vt, 0);
    ErrorFields e = TakeError();
    EXPECT_EQ(e.helpContext, 1034u);
    EXPECT_TRUE(e.iid == IID_FormattedIO);

    EXPECT_EQ(Release(io), 0u);
    EXPECT_EQ(instrument.refs, 1);
}

TEST_F(AbiTest, ComponentErrorObjectNamesTheModulesHelpFile) {
    void* io = Create();
    using FlushFn = HRESULT(ABI_STDCALL*)(void*, VARIANT_BOOL);
    EXPECT_EQ(Slot<FlushFn>(io, kFlushWrite)(io, -1), E_FAIL);
    ErrorFields e = TakeError();
    EXPECT_TRUE(e.present);
    EXPECT_EQ(e.description,
              "No valid COM I/O resource available, set the IO property to a valid COM I/O "
              "resource.");
    EXPECT_EQ(e.source, "Quillform");
    EXPECT_EQ(e.helpFile, ModuleHelpFile());
    EXPECT_EQ(e.helpContext, 1030u);
    EXPECT_TRUE(e.iid == IID_FormattedIO);

    void* support = nullptr;
    ASSERT_EQ(QueryInterface(io, IID_ISupportErrorInfo, &support), S_OK);
    using SupportsFn = HRESULT(ABI_STDCALL*)(void*, const GUID*);
    EXPECT_EQ(Slot<SupportsFn>(support, 3)(support, &IID_FormattedIO), S_OK);
    EXPECT_EQ(Slot<SupportsFn>(support, 3)(support, &IID_IUnknown), S_FALSE);
    Release(support);
    Release(io);
}

TEST_F(AbiTest, ResourceFailureReachesTheClientUnchanged) {
    void* io = Create();
    using PutIOFn = HRESULT(ABI_STDCALL*)(void*, void*);
    using WriteStringFn = HRESULT(ABI_STDCALL*)(void*, BSTR, VARIANT_BOOL);
    ASSERT_EQ(Slot<PutIOFn>(io, kPutIO)(io, &instrument), S_OK);
    instrument.failNextWrite = true;
    BSTR text = MakeBstr("*TRG");
    EXPECT_EQ(Slot<WriteStringFn>(io, kWriteString)(io, text, -1), kDeviceError);
    SysFreeString(text);
    ErrorFields e = TakeError();
    EXPECT_TRUE(e.present);
    EXPECT_EQ(e.description, "device went away");
    EXPECT_EQ(e.source, "Instrument");
    EXPECT_EQ(e.helpFile, "/opt/instrument/help.chm");
    EXPECT_EQ(e.helpContext, 88u);
    EXPECT_TRUE(e.iid == IID_MessageResource);
    ASSERT_EQ(Slot<PutIOFn>(io, kPutIO)(io, nullptr), S_OK);
    EXPECT_EQ(instrument.refs, 1);
    Release(io);
}

TEST_F(AbiTest, TypedWritesThroughTheTables) {
    void* io = Create();
    using PutIOFn = HRESULT(ABI_STDCALL*)(void*, void*);
    using WriteNumberFn = HRESULT(ABI_STDCALL*)(void*, VARIANT, std::int32_t, VARIANT_BOOL);
    using WriteListFn = HRESULT(ABI_STDCALL*)(void*, VARIANT*, std::int32_t, BSTR, VARIANT_BOOL);
    using WriteBlockFn = HRESULT(ABI_STDCALL*)(void*, BSTR, VARIANT, VARIANT_BOOL);
    ASSERT_EQ(Slot<PutIOFn>(io, kPutIO)(io, &instrument), S_OK);

    // A VARIANT passed by value: 1.5 as NumberType_R8 (5).
    VARIANT number{};
    number.vt = 5;
    number.dblVal = 1.5;
    EXPECT_EQ(Slot<WriteNumberFn>(io, kWriteNumber)(io, number, 5, -1), S_OK);

    // An array of VT_R8 by pointer, written as NumberType_R8 with ",".
    SAFEARRAY* reals = SafeArrayCreateVector(5, 0, 2);
    const double values[] = {1e-7, 0.5};
    std::memcpy(reals->pvData, values, sizeof values);
    VARIANT list{};
    list.vt = 0x2000 | 5;
    list.p = reals;
    BSTR comma = MakeBstr(",");
    EXPECT_EQ(Slot<WriteListFn>(io, kWriteList)(io, &list, 5, comma, -1), S_OK);
    // NumberType 6 is refused with message 110.
    EXPECT_EQ(Slot<WriteListFn>(io, kWriteList)(io, &list, 6, comma, -1),
              static_cast<HRESULT>(0x80070057));
    ErrorFields e = TakeError();
    EXPECT_EQ(e.description, "The NumberType argument was not a recognized enumeration value.");
    EXPECT_EQ(e.helpContext, 1028u);
    EXPECT_TRUE(e.iid == IID_FormattedIO);
    SysFreeString(comma);
    SafeArrayDestroy(reals);

    // A VT_I2 block by value after a command, big-endian by default.
    SAFEARRAY* shorts = SafeArrayCreateVector(2, 0, 2);
    const std::int16_t pair[] = {1, -2};
    std::memcpy(shorts->pvData, pair, sizeof pair);
    VARIANT block{};
    block.vt = 0x2000 | 2;
    block.p = shorts;
    BSTR command = MakeBstr("DATA");
    EXPECT_EQ(Slot<WriteBlockFn>(io, kWriteIEEEBlock)(io, command, block, -1), S_OK);
    SysFreeString(command);
    SafeArrayDestroy(shorts);

    ASSERT_EQ(instrument.writes.size(), 3u);
    EXPECT_EQ(instrument.writes[0].first, "1.5\n");
    EXPECT_EQ(instrument.writes[1].first, "1e-007,0.5\n");
    EXPECT_EQ(instrument.writes[2].first, std::string("DATA #14\x00\x01\xff\xfe\n", 13));
    for (const auto& write : instrument.writes) EXPECT_EQ(write.second, -1);
    EXPECT_EQ(Release(io), 0u);
    EXPECT_EQ(instrument.refs, 1);
}

TEST_F(AbiTest, EverySlotIsWhereTheTableSaysAndPointersAreChecked) {
    void* io = Create();
    using GetIOFn = HRESULT(ABI_STDCALL*)(void*, void**);
    using GetBigFn = HRESULT(ABI_STDCALL*)(void*, VARIANT_BOOL*);
    using PutBigFn = HRESULT(ABI_STDCALL*)(void*, VARIANT_BOOL);
    using WriteNumberFn = HRESULT(ABI_STDCALL*)(void*, VARIANT, std::int32_t, VARIANT_BOOL);
    using ReadNumberFn = HRESULT(ABI_STDCALL*)(void*, std::int32_t, VARIANT_BOOL, VARIANT*);
    using ReadIEEEBlockFn =
        HRESULT(ABI_STDCALL*)(void*, std::int32_t, VARIANT_BOOL, VARIANT_BOOL, VARIANT*);
    using ReservedPtrFn = HRESULT(ABI_STDCALL*)(void*, LONG*);
    using ReservedValueFn = HRESULT(ABI_STDCALL*)(void*, LONG);

    EXPECT_EQ(AddRef(io), 2u);
    EXPECT_EQ(Release(io), 1u);
    void* held = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(Slot<GetIOFn>(io, kGetIO)(io, &held), S_OK);
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(Slot<GetIOFn>(io, kGetIO)(io, nullptr), E_POINTER);
    VARIANT_BOOL big = 7;
    EXPECT_EQ(Slot<PutBigFn>(io, kPutBigEndian)(io, 1), S_OK);
    EXPECT_EQ(Slot<GetBigFn>(io, kGetBigEndian)(io, &big), S_OK);
    EXPECT_EQ(big, 1);

    // Typed members sit in their slots: detached, they refuse with message 112.
    VARIANT number{};
    number.vt = 3;
    number.lVal = 5;
    EXPECT_EQ(Slot<WriteNumberFn>(io, kWriteNumber)(io, number, 3, -1), E_FAIL);
    EXPECT_EQ(TakeError().helpContext, 1030u);
    VARIANT result{};
    result.vt = 3;
    EXPECT_EQ(Slot<ReadNumberFn>(io, kReadNumber)(io, 5, -1, &result), E_FAIL);
    EXPECT_EQ(result.vt, 0);
    result.vt = 3;
    EXPECT_EQ(Slot<ReadIEEEBlockFn>(io, kReadIEEEBlock)(io, 17, -1, -1, &result), E_FAIL);
    EXPECT_EQ(result.vt, 0);
    TakeError();

    LONG slot = 0;
    EXPECT_EQ(Slot<ReservedPtrFn>(io, kReserved1)(io, nullptr), E_POINTER);
    EXPECT_EQ(Slot<ReservedPtrFn>(io, kReserved1)(io, &slot), E_NOTIMPL);
    EXPECT_EQ(Slot<ReservedValueFn>(io, kReserved2)(io, 0), E_NOTIMPL);
    EXPECT_EQ(Slot<ReservedPtrFn>(io, kReserved3)(io, nullptr), E_POINTER);
    EXPECT_EQ(Slot<ReservedValueFn>(io, kReserved4)(io, 0), E_NOTIMPL);
    EXPECT_EQ(Release(io), 0u);
}

TEST_F(AbiTest, OutArgumentsFillTheirSlotsAndNothingBeyond) {
    // Results written just before memory that cannot be used: each fits the
    // slot this client declares (a VARIANT of 16 bytes and interface and BSTR
    // slots of 4 on the 32-bit DLL, 24 and 8 on x64), so the component takes
    // them; with less room than a slot it refuses them.
    qf::test::GuardPages guards;
    char* end = guards.writableEnd;
    ASSERT_NE(end, nullptr);
    void* io = Create();
    using PutIOFn = HRESULT(ABI_STDCALL*)(void*, void*);
    using GetIOFn = HRESULT(ABI_STDCALL*)(void*, void**);
    using WriteStringFn = HRESULT(ABI_STDCALL*)(void*, BSTR, VARIANT_BOOL);
    using ReadStringFn = HRESULT(ABI_STDCALL*)(void*, BSTR*);
    using ReadNumberFn = HRESULT(ABI_STDCALL*)(void*, std::int32_t, VARIANT_BOOL, VARIANT*);
    ASSERT_EQ(Slot<PutIOFn>(io, kPutIO)(io, &instrument), S_OK);
    auto send = [&](const char* text) {
        BSTR message = MakeBstr(text);
        EXPECT_EQ(Slot<WriteStringFn>(io, kWriteString)(io, message, -1), S_OK);
        SysFreeString(message);
    };

    send("*IDN?");
    auto* text = reinterpret_cast<BSTR*>(end - sizeof(BSTR));
    ASSERT_EQ(Slot<ReadStringFn>(io, kReadString)(io, text), S_OK);
    EXPECT_EQ(FromBstr(*text), "ACME,ABI Client,0,1\n");
    SysFreeString(*text);
    EXPECT_EQ(
        Slot<ReadStringFn>(io, kReadString)(io, reinterpret_cast<BSTR*>(end - sizeof(BSTR) / 2)),
        E_POINTER);

    send("1.25");
    auto* number = reinterpret_cast<VARIANT*>(end - sizeof(VARIANT));
    ASSERT_EQ(Slot<ReadNumberFn>(io, kReadNumber)(io, 5, -1, number), S_OK);
    EXPECT_EQ(number->vt, 5);
    EXPECT_EQ(number->dblVal, 1.25);
    send("2.5");
    EXPECT_EQ(Slot<ReadNumberFn>(io, kReadNumber)(
                  io, 5, -1, reinterpret_cast<VARIANT*>(end - sizeof(VARIANT) + 8)),
              E_POINTER);

    auto* held = reinterpret_cast<void**>(end - sizeof(void*));
    ASSERT_EQ(Slot<GetIOFn>(io, kGetIO)(io, held), S_OK);
    EXPECT_EQ(*held, &instrument);
    Release(*held);
    EXPECT_EQ(Slot<GetIOFn>(io, kGetIO)(io, reinterpret_cast<void**>(end - sizeof(void*) / 2)),
              E_POINTER);
    TakeError();
    EXPECT_EQ(Release(io), 0u);
    EXPECT_EQ(instrument.refs, 1);
}

}  // namespace

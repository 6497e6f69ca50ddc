// Error objects as a client finds them: every field of the component's own, the
// calling thread's object left alone where a result comes without one, and the
// kinds converted from the platform's failures.
#include <climits>
#include <fstream>
#include <functional>
#include <map>

#include "tests/acceptance/client.h"
#include "tests/support/guard_pages.h"

namespace qf::acceptance {
namespace {

constexpr HRESULT DISP_E_TYPEMISMATCH_ = _HRESULT_TYPEDEF_(0x80020005);
constexpr HRESULT DISP_E_BADVARTYPE_ = _HRESULT_TYPEDEF_(0x80020008);
constexpr HRESULT DISP_E_OVERFLOW_ = _HRESULT_TYPEDEF_(0x8002000A);

const char* const kNoResource =
    "No valid COM I/O resource available, set the IO property to a valid COM I/O resource.";
const char* const kCoercion = "The variant argument could not be coerced to the desired type.";

// Message 123 for an element index, as the platform's FormatMessage breaks it
// (recorded from the platform with the text of message 2008 inserted).
std::string ElementMessage(LONG index) {
    static const std::map<LONG, std::string> recorded = [] {
        std::map<LONG, std::string> messages;
        std::ifstream in(test::dataPath("oracle/element_message.txt"));
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line[0] == '#') continue;
            const std::size_t close = line.find("\" ", line.find("\"%2!s!\\\".\"") + 1);
            const LONG i = std::stol(line.substr(close + 2));
            std::string text;
            for (std::size_t k = line.find("out=\"") + 5; k + 1 < line.size(); ++k) {
                char c = line[k];
                if (c == '\\') {
                    c = line[++k];
                    c = c == 'r' ? '\r' : c == 'n' ? '\n' : c;
                }
                text.push_back(c);
            }
            messages[i] = text;
        }
        return messages;
    }();
    auto it = recorded.find(index);
    EXPECT_NE(it, recorded.end()) << "no recorded text for element " << index;
    return it == recorded.end() ? std::string() : it->second;
}

HRESULT WriteList(FormattedIO* io, const VARIANT& array, INT type, const std::string& separator,
                  VARIANT_BOOL end = VARIANT_TRUE) {
    VARIANT argument = array;
    unique_bstr text = Bstr(separator);
    return io->WriteList(&argument, static_cast<NumberType>(type), text.get(), end);
}
HRESULT WriteNumber(FormattedIO* io, const VARIANT& value, INT type) {
    return io->WriteNumber(value, static_cast<NumberType>(type), VARIANT_TRUE);
}
HRESULT WriteBlock(FormattedIO* io, const VARIANT& value, const std::string& command = "") {
    unique_bstr text = Bstr(command);
    return io->WriteIEEEBlock(text.get(), value, VARIANT_TRUE);
}

unique_variant TwoDimensional() {
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    unique_variant v;
    v.vt = VT_ARRAY | VT_I4;
    v.parray = SafeArrayCreate(VT_I4, 2, bounds);
    return v;
}

struct Refusal {
    const char* name;
    std::function<HRESULT(FormattedIO*)> call;
    HRESULT hr;
    std::string description;
    DWORD helpContext;
};

class ErrorObjects : public Attached {
  protected:
    // Each refused with its own result and error object, sending nothing.
    void ExpectRefusals(const std::vector<Refusal>& refusals) {
        for (const Refusal& r : refusals) {
            SCOPED_TRACE(r.name);
            resource->ClearCalls();
            SetMarker();
            EXPECT_EQ(r.call(io.get()), r.hr);
            ExpectComponentError(TakeThreadError(), r.description, r.helpContext);
            EXPECT_TRUE(resource->Calls().empty());
        }
    }
};

TEST_F(ErrorObjects, EveryRefusalCarriesTheComponentsObjectAndSendsNothing) {
    const unique_variant reals = ArrayOf<double>(VT_R8, {1.5, 2});
    const unique_variant none = ArrayOf<LONG>(VT_I4, {});
    const unique_variant matrix = TwoDimensional();
    unique_variant one = I4(1), x = Str("x");
    const unique_variant failsAt2 = Variants({&one, &one, &x}, -7);
    const unique_variant failsAtMin = Variants({&x, &one}, INT_MIN);
    const unique_variant failsAt123456 = ArrayOf<double>(VT_R8, {1, 2, 1e10, 4}, 123454);
    unique_variant nullArray;
    nullArray.vt = VT_ARRAY | VT_R8;

    const std::vector<Refusal> refusals = {
        {"END on an empty buffer", [](FormattedIO* io) { return io->FlushWrite(VARIANT_TRUE); },
         E_FAIL, "An attempt was made to send an END signal on an empty buffer.", 1033},
        {"empty text with END",
         [](FormattedIO* io) {
             unique_bstr empty = Bstr("");
             return io->WriteString(empty.get(), VARIANT_TRUE);
         },
         E_FAIL, "An attempt was made to send an END signal on an empty buffer.", 1033},
        {"empty list with END", [&](FormattedIO* io) { return WriteList(io, none, 3, ","); },
         E_FAIL, "An attempt was made to send an END signal on an empty buffer.", 1033},
        {"size 0", [](FormattedIO* io) { return io->SetBufferSize(0x30, 0); }, E_INVALIDARG,
         "The Buffer's size must be greater than zero.", 1036},
        {"size INT_MIN, no mask", [](FormattedIO* io) { return io->SetBufferSize(0, INT_MIN); },
         E_INVALIDARG, "The Buffer's size must be greater than zero.", 1036},
        {"list of a scalar", [&](FormattedIO* io) { return WriteList(io, one, 3, ","); },
         E_INVALIDARG, "WriteList expected an array argument to write.", 1031},
        {"list by reference to a VARIANT",
         [&](FormattedIO* io) {
             VARIANT ref;
             VariantInit(&ref);
             ref.vt = VT_BYREF | VT_VARIANT;
             ref.pvarVal = const_cast<VARIANT*>(static_cast<const VARIANT*>(&reals));
             return WriteList(io, ref, 5, ",");
         },
         E_INVALIDARG, "WriteList expected an array argument to write.", 1031},
        {"list type 0", [&](FormattedIO* io) { return WriteList(io, reals, 0, ","); }, E_INVALIDARG,
         "The NumberType argument was not a recognized enumeration value.", 1028},
        {"list type -1", [&](FormattedIO* io) { return WriteList(io, reals, -1, ","); },
         E_INVALIDARG, "The NumberType argument was not a recognized enumeration value.", 1028},
        {"list type BYREF|R8", [&](FormattedIO* io) { return WriteList(io, reals, 0x4005, ","); },
         E_INVALIDARG, "The NumberType argument was not a recognized enumeration value.", 1028},
        {"list type before separator", [&](FormattedIO* io) { return WriteList(io, reals, 6, ""); },
         E_INVALIDARG, "The NumberType argument was not a recognized enumeration value.", 1028},
        {"separator of a NUL",
         [&](FormattedIO* io) {
             VARIANT argument = reals;
             unique_bstr nul = Wide(std::u16string(1, u'\0'));
             return io->WriteList(&argument, NumberType_R8, nul.get(), VARIANT_TRUE);
         },
         E_INVALIDARG,
         "The list separator character parameter must be a string containing a single "
         "character.",
         1035},
        {"null separator",
         [&](FormattedIO* io) {
             VARIANT argument = reals;
             return io->WriteList(&argument, NumberType_R8, nullptr, VARIANT_TRUE);
         },
         E_INVALIDARG,
         "The list separator character parameter must be a string containing a single "
         "character.",
         1035},
        {"two dimensions", [&](FormattedIO* io) { return WriteList(io, matrix, 3, ","); },
         E_INVALIDARG, "The Array argument was multidimensional.", 1029},
        {"list without an array", [&](FormattedIO* io) { return WriteList(io, nullArray, 5, ","); },
         E_INVALIDARG, "Bad Array Argument", 1017},
        {"element -5", [&](FormattedIO* io) { return WriteList(io, failsAt2, 5, ","); },
         E_INVALIDARG, ElementMessage(-5), 1017},
        {"element INT_MIN", [&](FormattedIO* io) { return WriteList(io, failsAtMin, 5, ","); },
         E_INVALIDARG, ElementMessage(INT_MIN), 1017},
        {"element 123456", [&](FormattedIO* io) { return WriteList(io, failsAt123456, 17, ","); },
         E_INVALIDARG, ElementMessage(123456), 1017},
        {"array as a number", [&](FormattedIO* io) { return WriteNumber(io, reals, 12); },
         E_INVALIDARG, "Expected VARIANT argument to be a single number, not an array.", 1026},
        {"null array as a number", [&](FormattedIO* io) { return WriteNumber(io, nullArray, 12); },
         E_INVALIDARG, "Expected VARIANT argument to be a single number, not an array.", 1026},
        {"array coerced to a number", [&](FormattedIO* io) { return WriteNumber(io, reals, 3); },
         DISP_E_TYPEMISMATCH_, kCoercion, 1017},
        {"I8 as Any",
         [](FormattedIO* io) { return WriteNumber(io, Scalar<LONGLONG>(VT_I8, 5), 12); },
         E_INVALIDARG, "The VARIANT argument could not be coerced to a valid numeric format.",
         1027},
        {"type I8", [&](FormattedIO* io) { return WriteNumber(io, one, 20); }, E_INVALIDARG,
         "The VARIANT argument could not be coerced to a valid numeric format.", 1027},
        {"type EMPTY", [&](FormattedIO* io) { return WriteNumber(io, one, 0); }, E_INVALIDARG,
         "The VARIANT argument could not be coerced to a valid numeric format.", 1027},
        {"type BYREF|I4", [&](FormattedIO* io) { return WriteNumber(io, one, 0x4003); },
         DISP_E_TYPEMISMATCH_, kCoercion, 1017},
        {"type 0xFFFF", [&](FormattedIO* io) { return WriteNumber(io, one, 0xFFFF); },
         DISP_E_BADVARTYPE_, kCoercion, 1017},
        {"text 1e400", [](FormattedIO* io) { return WriteNumber(io, Str("1e400"), 8); },
         DISP_E_OVERFLOW_, kCoercion, 1017},
        {"-1 as UI1", [](FormattedIO* io) { return WriteNumber(io, I2(-1), 17); }, DISP_E_OVERFLOW_,
         kCoercion, 1017},
        {"1e39 as R4", [](FormattedIO* io) { return WriteNumber(io, R8(1e39), 4); },
         DISP_E_OVERFLOW_, kCoercion, 1017},
        {"block of a scalar", [&](FormattedIO* io) { return WriteBlock(io, one, "CMD"); },
         E_INVALIDARG, "IEEE binary blocks cannot be of the type provided in the array argument.",
         1025},
        {"block of I8",
         [](FormattedIO* io) { return WriteBlock(io, ArrayOf<LONGLONG>(VT_I8, {1})); },
         E_INVALIDARG, "IEEE binary blocks cannot be of the type provided in the array argument.",
         1025},
        {"block of DATE",
         [](FormattedIO* io) { return WriteBlock(io, ArrayOf<double>(VT_DATE, {1})); },
         E_INVALIDARG, "IEEE binary blocks cannot be of the type provided in the array argument.",
         1025},
    };
    ExpectRefusals(refusals);
    // Nothing was left pending by any of them, and the object still works.
    EXPECT_EQ(io->FlushWrite(VARIANT_TRUE), E_FAIL);
    EXPECT_EQ(WriteString("*CLS", VARIANT_TRUE), S_OK);
    EXPECT_EQ(Sent(), (Sends{{"*CLS\n", true}}));
}

TEST_F(ErrorObjects, AnElementAtTheTopOfTheIndexRangeIsNamedByItsIndex) {
    unique_variant one = I4(1), big = R8(1e10);
    const unique_variant overflowsAtMax =
        Variants({&one, &one, &one, &one, &one, &one, &one, &big}, INT_MAX - 7);
    ExpectRefusals(
        {{"element INT_MAX", [&](FormattedIO* io) { return WriteList(io, overflowsAtMax, 2, ";"); },
          E_INVALIDARG, ElementMessage(INT_MAX), 1017}});
    EXPECT_EQ(WriteString("*CLS", VARIANT_TRUE), S_OK);
    EXPECT_EQ(Sent(), (Sends{{"*CLS\n", true}}));
}

TEST_F(ErrorObjects, AVariantThatCannotBeCopiedIsTheCopysFailureWithAnEmptyObject) {
    // The working copy fails before any coercion: a COM support failure, whose
    // object has no text of its own but names the interface.
    for (VARTYPE bad : {VARTYPE(0xFF), VARTYPE(0x7F), VARTYPE(15)}) {
        SCOPED_TRACE(bad);
        SetMarker();
        EXPECT_EQ(WriteNumber(io.get(), Scalar<LONGLONG>(bad, 0), NumberType_Any),
                  DISP_E_BADVARTYPE_);
        const ThreadError e = TakeThreadError();
        EXPECT_TRUE(e.present);
        EXPECT_EQ(e.description, "");
        EXPECT_EQ(e.source, "");
        EXPECT_EQ(e.helpFile, "");
        EXPECT_EQ(e.helpContext, 0u);
        EXPECT_TRUE(IsEqualGUID(e.iid, IID_FormattedIO));
    }
    EXPECT_TRUE(resource->Calls().empty());
}

TEST_F(ErrorObjects, ResultsWithoutAnObjectLeaveTheThreadsOwn) {
    unique_variant nullArray;
    nullArray.vt = VT_ARRAY | VT_I2;
    SAFEARRAY* none = nullptr;
    VARIANT nullByReference;
    VariantInit(&nullByReference);
    nullByReference.vt = VT_BYREF | VT_ARRAY | VT_I2;
    nullByReference.pparray = &none;
    const std::vector<std::pair<const char*, std::function<HRESULT()>>> calls = {
        {"null text", [&] { return io->WriteString(nullptr, VARIANT_TRUE); }},
        {"null result", [&] { return io->ReadString(nullptr); }},
        {"null IO", [&] { return io->get_IO(nullptr); }},
        {"null BigEndian", [&] { return io->get_BigEndian(nullptr); }},
        {"null list",
         [&] {
             unique_bstr comma = Bstr(",");
             return io->WriteList(nullptr, NumberType_R8, comma.get(), VARIANT_TRUE);
         }},
        {"null number result",
         [&] { return io->ReadNumber(NumberType_R8, VARIANT_TRUE, nullptr); }},
        {"null list result",
         [&] {
             unique_bstr comma = Bstr(",");
             return io->ReadList(NumberType_R8, comma.get(), nullptr);
         }},
        {"null block result",
         [&] { return io->ReadIEEEBlock(NumberType_I2, VARIANT_TRUE, VARIANT_TRUE, nullptr); }},
        {"unreadable IO", [&] { return io->putref_IO(reinterpret_cast<MessageResource*>(8)); }},
        {"block without an array", [&] { return WriteBlock(io.get(), nullArray, "CMD"); }},
        {"block by reference to none", [&] { return WriteBlock(io.get(), nullByReference); }},
        {"mask without a buffer", [&] { return io->SetBufferSize(0x0F, 10); }},
        {"mask of other bits",
         [&] { return io->SetBufferSize(static_cast<LONG>(0xFFFFFFCF), 10); }},
        {"Reserved1", [&] { return io->Reserved1(nullptr); }},
        {"Reserved3",
         [&] {
             LONG slot = 0;
             return io->Reserved3(&slot);
         }},
        {"Reserved4", [&] { return io->Reserved4(3); }},
    };
    const std::map<std::string, HRESULT> expected = {{"block without an array", E_UNEXPECTED},
                                                     {"block by reference to none", E_UNEXPECTED},
                                                     {"mask without a buffer", E_INVALIDARG},
                                                     {"mask of other bits", E_INVALIDARG},
                                                     {"Reserved3", E_NOTIMPL},
                                                     {"Reserved4", E_NOTIMPL}};
    ASSERT_EQ(WriteString("pending", VARIANT_FALSE), S_OK);
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        const auto it = expected.find(name);
        // With the marker on the thread, and with an empty slot.
        SetMarker();
        EXPECT_EQ(call(), it == expected.end() ? E_POINTER : it->second);
        ExpectError(TakeThreadError(), kMarker);
        EXPECT_NE(call(), S_OK);
        EXPECT_FALSE(TakeThreadError().present);
    }
    // None of them sent, dropped or changed anything.
    EXPECT_TRUE(resource->CallsOf(Op::Write).empty());
    EXPECT_EQ(Pending(), "pending");
    VARIANT_BOOL big = 0;
    EXPECT_EQ(io->get_BigEndian(&big), S_OK);
    EXPECT_EQ(big, VARIANT_TRUE);
}

TEST_F(ErrorObjects, OutArgumentsInMemoryThatCannotBeWrittenAreRefused) {
    // A page the caller can read but not write: every out argument in it is
    // refused, none written.
    const test::GuardPages guards;
    void* page = guards.readOnly;
    ASSERT_NE(page, nullptr);
    auto* result = static_cast<VARIANT*>(page);
    unique_bstr comma = Bstr(",");
    SetMarker();
    EXPECT_EQ(io->ReadNumber(NumberType_R8, VARIANT_TRUE, result), E_POINTER);
    EXPECT_EQ(io->ReadList(NumberType_R8, comma.get(), result), E_POINTER);
    EXPECT_EQ(io->ReadIEEEBlock(NumberType_UI1, VARIANT_TRUE, VARIANT_TRUE, result), E_POINTER);
    EXPECT_EQ(io->ReadString(static_cast<BSTR*>(page)), E_POINTER);
    EXPECT_EQ(io->get_IO(static_cast<MessageResource**>(page)), E_POINTER);
    EXPECT_EQ(io->get_BigEndian(static_cast<VARIANT_BOOL*>(page)), E_POINTER);
    ExpectError(TakeThreadError(), kMarker);
    // An out argument whose last bytes lie beyond the end of writable memory.
    char* edge = guards.writableEnd;
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(io->ReadNumber(NumberType_R8, VARIANT_TRUE,
                             reinterpret_cast<VARIANT*>(edge - sizeof(VARIANT) + 8)),
              E_POINTER);
    EXPECT_EQ(io->get_IO(reinterpret_cast<MessageResource**>(edge - sizeof(void*) / 2)), E_POINTER);
    EXPECT_EQ(io->ReadString(reinterpret_cast<BSTR*>(edge - sizeof(BSTR) / 2)), E_POINTER);
    EXPECT_TRUE(resource->Calls().empty());
}

TEST_F(ErrorObjects, DetachedMembersNameTheMissingResourceWhateverTheirArguments) {
    com_ptr<FormattedIO> detached = Create();
    ASSERT_EQ(detached->putref_IO(resource.get()), S_OK);
    ASSERT_EQ(detached->putref_IO(nullptr), S_OK);
    // Valid and invalid arguments alike: the attachment check comes first for
    // everything that is not a pointer.
    const unique_variant scalar = I4(1);
    const std::vector<std::pair<const char*, std::function<HRESULT()>>> calls = {
        {"WriteString",
         [&] {
             unique_bstr text = Bstr("x");
             return detached->WriteString(text.get(), VARIANT_TRUE);
         }},
        {"WriteNumber of nothing",
         [&] { return WriteNumber(detached.get(), unique_variant(), 6); }},
        {"WriteList of a scalar", [&] { return WriteList(detached.get(), scalar, 99, ""); }},
        {"WriteIEEEBlock of a scalar", [&] { return WriteBlock(detached.get(), scalar); }},
        {"ReadString",
         [&] {
             BSTR result = reinterpret_cast<BSTR>(1);
             const HRESULT hr = detached->ReadString(&result);
             EXPECT_EQ(result, nullptr);
             return hr;
         }},
        {"FlushWrite", [&] { return detached->FlushWrite(VARIANT_FALSE); }},
        {"FlushRead", [&] { return detached->FlushRead(); }},
        {"SetBufferSize 0", [&] { return detached->SetBufferSize(0, 0); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(), E_FAIL);
        ExpectComponentError(TakeThreadError(), kNoResource, 1030);
    }
    EXPECT_TRUE(resource->CallsOf(Op::Write).empty());
}

}  // namespace
}  // namespace qf::acceptance

// The read members together: several reads sharing one response, the rest of
// a number put back and then dropped by each kind of discard, what a failed
// parse leaves, separator sets of unusual characters, what the component
// writes read back by the component, and blocks in both byte orders.
#include <cfloat>
#include <climits>
#include <cmath>
#include <functional>

#include "tests/acceptance/client.h"

namespace qf::acceptance {
namespace {

constexpr HRESULT kParse = _HRESULT_TYPEDEF_(0x80040041);
constexpr LONG kMore = QF_STATUS_MAX_COUNT_READ;

class Reading : public Attached {
  protected:
    HRESULT Number(double& number, VARIANT_BOOL flush = VARIANT_FALSE) {
        VARIANT result;
        std::memset(&result, 0xAB, sizeof result);  // arrives uninitialised
        const HRESULT hr = io->ReadNumber(NumberType_R8, flush, &result);
        number = result.vt == VT_R8 ? result.dblVal : std::nan("");
        EXPECT_EQ(result.vt, SUCCEEDED(hr) ? VT_R8 : VT_EMPTY);
        return hr;
    }
    double NumberOk(VARIANT_BOOL flush = VARIANT_FALSE) {
        double d = 0;
        EXPECT_EQ(Number(d, flush), S_OK);
        return d;
    }
    // The elements of a result array as words: "1.5|2|x" (VARIANT elements
    // with their type: "I4:1").
    static std::string Words(VARIANT& result, VARTYPE element) {
        EXPECT_EQ(result.vt, VT_ARRAY | element);
        if (result.vt != (VT_ARRAY | element)) return "<not an array of the type>";
        SAFEARRAY* a = result.parray;
        EXPECT_EQ(SafeArrayGetDim(a), 1u);
        LONG lower = -1, upper = -1;
        SafeArrayGetLBound(a, 1, &lower);
        SafeArrayGetUBound(a, 1, &upper);
        EXPECT_EQ(lower, 0);
        std::string words;
        void* data = nullptr;
        SafeArrayAccessData(a, &data);
        for (LONG i = 0; i <= upper - lower; ++i) {
            if (i) words += "|";
            words += Word(element, static_cast<BYTE*>(data) + i * SafeArrayGetElemsize(a));
        }
        SafeArrayUnaccessData(a);
        return words;
    }
    static std::string Word(VARTYPE vt, const void* p) {
        char text[64];
        switch (vt) {
            case VT_UI1:
                return std::to_string(*static_cast<const BYTE*>(p));
            case VT_I2:
                return std::to_string(*static_cast<const SHORT*>(p));
            case VT_I4:
                return std::to_string(*static_cast<const LONG*>(p));
            case VT_R4:
                std::snprintf(text, sizeof text, "%.9g", *static_cast<const FLOAT*>(p));
                return text;
            case VT_R8:
                std::snprintf(text, sizeof text, "%.17g", *static_cast<const DOUBLE*>(p));
                return text;
            case VT_BSTR:
                return Narrow(*static_cast<const BSTR*>(p));
            case VT_VARIANT: {
                const VARIANT& v = *static_cast<const VARIANT*>(p);
                const char* name = v.vt == VT_I4 ? "I4:" : v.vt == VT_R8 ? "R8:" : "BSTR:";
                return name + Word(v.vt, &v.lVal);
            }
        }
        return "?";
    }
    // An out VARIANT as it may arrive: uninitialised.
    static unique_variant Poisoned() {
        unique_variant v;
        std::memset(static_cast<VARIANT*>(&v), 0xAB, sizeof(VARIANT));
        return v;
    }
    HRESULT List(NumberType type, const std::u16string& separators, std::string& words) {
        unique_variant result = Poisoned();
        unique_bstr text = Wide(separators);
        const HRESULT hr = io->ReadList(type, text.get(), &result);
        const VARTYPE element =
            type == NumberType_Any ? VARTYPE{VT_VARIANT} : static_cast<VARTYPE>(type);
        words = SUCCEEDED(hr) ? Words(result, element) : "";
        if (FAILED(hr)) {
            EXPECT_EQ(result.vt, VT_EMPTY);
        }
        return hr;
    }
    std::string ListOk(NumberType type, const std::u16string& separators = u"") {
        std::string words;
        EXPECT_EQ(List(type, separators, words), S_OK);
        return words;
    }
    HRESULT Block(NumberType type, VARIANT_BOOL flush, unique_variant& result) {
        result = Poisoned();
        return io->ReadIEEEBlock(type, VARIANT_FALSE, flush, &result);
    }
    // The data bytes of a block result, in the array's memory order.
    static std::string Data(const VARIANT& result) {
        std::string bytes;
        if (!(result.vt & VT_ARRAY)) return "<not an array>";
        SAFEARRAY* a = result.parray;
        LONG upper = -1;
        SafeArrayGetUBound(a, 1, &upper);
        void* data = nullptr;
        SafeArrayAccessData(a, &data);
        bytes.assign(static_cast<const char*>(data),
                     static_cast<std::size_t>(upper + 1) * SafeArrayGetElemsize(a));
        SafeArrayUnaccessData(a);
        return bytes;
    }
    void ExpectParseError(const std::string& description, DWORD helpContext) {
        ExpectComponentError(TakeThreadError(), description, helpContext);
    }
};

const char* const kNotANumber = "Couldn't interpret I/O data as single number.";
// Item messages as the platform's FormatMessage breaks them at 80 characters.
std::string NotReal(int item) {
    const std::string head = "Unexpected I/O termination or couldn't convert list item # ";
    return item < 1000 ? head + std::to_string(item) + " to floating point\r\nformat"
                       : head + std::to_string(item) + " to floating\r\npoint format";
}
std::string NotInteger(int item) {
    return "Unexpected I/O termination or couldn't convert list item # " + std::to_string(item) +
           " to\r\nlong/integer/byte format";
}

TEST_F(Reading, NumbersListsAndTextShareOneResponse) {
    resource->QueueReply("1,2.5,x,4\n");
    resource->QueueReply("9\n");
    resource->ClearCalls();
    EXPECT_EQ(NumberOk(), 1.0);
    // The rest begins with the separator: no number there; only the separator
    // was taken.
    double d = 0;
    EXPECT_EQ(Number(d), kParse);
    ExpectParseError(kNotANumber, 1049);
    EXPECT_EQ(NumberOk(), 2.5);
    std::string words;
    EXPECT_EQ(List(NumberType_R8, u"", words), kParse);
    ExpectParseError(NotReal(1), 1034);
    // The failed list took only the separator; the rest stays.
    EXPECT_EQ(ListOk(NumberType_Any), "BSTR:x|I4:4");
    EXPECT_EQ(resource->CallsOf(Op::Read).size(), 1u);
    // The list's response was read to its end; the next read is the next one.
    EXPECT_EQ(NumberOk(), 9.0);
    EXPECT_EQ(resource->CallsOf(Op::ReadAsString).size(), 0u);
}

// Disabled until MessageStreamBuffer::PutBack stops marking a response's end
// when the run it puts back came before an empty read: it closes the response
// there, so ReadString returns ",2" and the next read ".5\n".
TEST_F(Reading, TheRestOfANumberReadAheadToAnEmptyReadIsNotTheResponsesEnd) {
    // The read ahead stops at an empty read in the middle of the response. What
    // it took is put back, and the response then goes on from the device: the
    // put-back bytes are those just before the read position, so they are
    // stepped over, and the response has no end mark yet.
    ASSERT_EQ(io->SetBufferSize(0x10, 2), S_OK);
    resource->QueueReplies({{"1.", kMore},
                            {"5,", kMore},
                            {"2", kMore},
                            {"", kMore},
                            {".5", kMore},
                            {"\n", QF_STATUS_END}});
    resource->QueueReply("next\n");
    EXPECT_EQ(NumberOk(), 1.5);
    EXPECT_EQ(ReadOk(), ",2.5\n");
    EXPECT_EQ(ReadOk(), "next\n");
}

TEST_F(Reading, ALongRestComesBackWhole) {
    ASSERT_EQ(io->SetBufferSize(0x10, 2), S_OK);
    // A rest longer than the read area and the scanner's buffer.
    resource->SetPendingResponse("-7e-3;" + Letters(300) + "\n");
    EXPECT_EQ(NumberOk(), -7e-3);
    EXPECT_EQ(ReadOk(), ";" + Letters(300) + "\n");
}

TEST_F(Reading, EveryDiscardDropsAPutBackRestWithoutTheDevice) {
    const std::vector<std::pair<const char*, std::function<HRESULT()>>> discards = {
        {"FlushRead", [&] { return io->FlushRead(); }},
        {"read resize", [&] { return io->SetBufferSize(0x10, 7); }},
        {"both resized", [&] { return io->SetBufferSize(0x30, 1000); }},
        {"ReadNumber with flush",
         [&] {
             double d = 0;
             const HRESULT hr = Number(d, VARIANT_TRUE);
             EXPECT_EQ(d, 4.0);
             return hr;
         }},
        {"ReadList",
         [&] {
             std::string words;
             const HRESULT hr = List(NumberType_Any, u"", words);
             EXPECT_EQ(words, "I4:4|I4:5");
             return hr;
         }},
        {"reattach", [&] { return io->putref_IO(resource.get()); }},
    };
    for (const auto& [name, discard] : discards) {
        SCOPED_TRACE(name);
        resource->QueueReply("3\n4,5\n");
        resource->QueueReply("next\n");
        EXPECT_EQ(NumberOk(), 3.0);
        resource->ClearCalls();
        EXPECT_EQ(discard(), S_OK);
        EXPECT_TRUE(resource->Calls().empty());
        EXPECT_EQ(ReadOk(), "next\n");
    }
}

TEST_F(Reading, SeparatorSetsOfAnyCharacters) {
    struct SeparatorCase {
        std::u16string separators;
        std::string response;
        NumberType type;
        std::string words;
    };
    const std::vector<SeparatorCase> cases = {
        {u".", "1.5.25\n", NumberType_I4, "1|5|25"},
        {u"0", "10203\n", NumberType_I2, "1|2|3"},
        {u"\u00E9",
         "1\xE9-2\xE9"
         "3\n",
         NumberType_I4, "1|-2|3"},
        {u"\n", "1\n2\n3", NumberType_UI1, "1|2|3"},
        {u";\u00E9",
         "a\xE9"
         "b;c,d\n",
         NumberType_BSTR, "a|b|c,d"},
        {u"\t", " 1.5\t-2 \n", NumberType_R8, "1.5|-2"},
    };
    for (const SeparatorCase& c : cases) {
        SCOPED_TRACE(c.response);
        resource->QueueReply(c.response);
        EXPECT_EQ(ListOk(c.type, c.separators), c.words);
        EXPECT_EQ(io->FlushRead(), S_OK);
    }
}

TEST_F(Reading, ItemMessagesNameTheItemAndBreakAtEightyCharacters) {
    struct Failing {
        std::string response;
        NumberType type;
        std::string description;
    };
    std::string thousand;
    for (int i = 1; i < 1234; ++i) thousand += std::to_string(i % 7) + ",";
    const std::vector<Failing> cases = {
        {"", NumberType_R4, NotReal(1)},
        {"1,2,3,", NumberType_R8, NotReal(4)},
        {thousand + "x\n", NumberType_R8, NotReal(1234)},
        {"1,2,3,4,5,6,7,8,9,10,11,1e999\n", NumberType_I2, NotInteger(12)},
        {"\n", NumberType_UI1, NotInteger(1)},
        {"a,b,\n", NumberType_Any, "Unexpected I/O data termination"},
    };
    ASSERT_EQ(io->SetBufferSize(0x10, 16), S_OK);
    for (const Failing& c : cases) {
        SCOPED_TRACE(c.description);
        resource->SetPendingResponse(c.response);
        std::string words;
        EXPECT_EQ(List(c.type, u"", words), kParse);
        ExpectParseError(c.description, 1034);
        EXPECT_EQ(io->FlushRead(), S_OK);
    }
}

TEST_F(Reading, WhatTheComponentWritesItReadsBack) {
    // An instrument that echoes every message.
    resource->Respond([](const std::string& m) -> std::optional<std::string> { return m; });
    std::vector<BYTE> bytes;
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<BYTE>(b));
    const std::vector<SHORT> shorts = {SHRT_MIN, -1, 0, 1, SHRT_MAX};
    const std::vector<LONG> longs = {INT_MIN, -65536, 0, 65536, INT_MAX};
    const std::vector<double> reals = {0.1, -2.5e-300, 123456789012345.0, 1e-7, 6.02214076e23};
    unique_bstr comma = Bstr(",");
    unique_variant list = ArrayOf(VT_UI1, bytes);
    ASSERT_EQ(io->WriteList(&list, NumberType_UI1, comma.get(), VARIANT_TRUE), S_OK);
    std::string expected;
    for (int b = 0; b < 256; ++b) expected += (b ? "|" : "") + std::to_string(b);
    EXPECT_EQ(ListOk(NumberType_UI1), expected);
    list = ArrayOf(VT_I2, shorts);
    ASSERT_EQ(io->WriteList(&list, NumberType_I2, comma.get(), VARIANT_TRUE), S_OK);
    EXPECT_EQ(ListOk(NumberType_I2), "-32768|-1|0|1|32767");
    list = ArrayOf(VT_I4, longs);
    ASSERT_EQ(io->WriteList(&list, NumberType_I4, comma.get(), VARIANT_TRUE), S_OK);
    EXPECT_EQ(ListOk(NumberType_I4), "-2147483648|-65536|0|65536|2147483647");
    list = ArrayOf(VT_R8, reals);
    ASSERT_EQ(io->WriteList(&list, NumberType_R8, comma.get(), VARIANT_TRUE), S_OK);
    // Values of at most 15 digits come back exactly.
    expected.clear();
    for (double r : reals) expected += (expected.empty() ? "" : "|") + Word(VT_R8, &r);
    EXPECT_EQ(ListOk(NumberType_R8), expected);
    for (double r : reals) {
        ASSERT_EQ(io->WriteNumber(R8(r), NumberType_R8, VARIANT_TRUE), S_OK);
        EXPECT_EQ(NumberOk(VARIANT_TRUE), r);
    }

    // Blocks carry bits: every pattern comes back as it went, NaNs included, in
    // either byte order.
    unique_bstr none;
    const std::vector<std::uint32_t> singles = {0x7F800001, 0xFFC00000, 0x80000000, 0x00000001,
                                                0x3F800000};
    const std::vector<std::uint64_t> doubles = {0x7FF0000000000001, 0xFFF8000000000000,
                                                0x8000000000000000, 0x0000000000000001};
    for (VARIANT_BOOL order : {VARIANT_TRUE, VARIANT_BOOL(0x100), VARIANT_FALSE}) {
        SCOPED_TRACE(order);
        ASSERT_EQ(io->put_BigEndian(order), S_OK);
        struct Typed {
            NumberType type;
            unique_variant array;
        };
        std::vector<Typed> arrays;
        arrays.push_back({NumberType_UI1, ArrayOf(VT_UI1, bytes)});
        arrays.push_back({NumberType_I2, ArrayOf(VT_I2, shorts)});
        arrays.push_back({NumberType_I4, ArrayOf(VT_I4, longs)});
        arrays.push_back({NumberType_R4, ArrayOf(VT_R4, singles)});
        arrays.push_back({NumberType_R8, ArrayOf(VT_R8, doubles)});
        for (const Typed& t : arrays) {
            SCOPED_TRACE(t.type);
            ASSERT_EQ(io->WriteIEEEBlock(comma.get(), t.array, VARIANT_TRUE), S_OK);
            unique_variant result;
            EXPECT_EQ(Block(t.type, VARIANT_TRUE, result), S_OK);
            EXPECT_EQ(result.vt, VT_ARRAY | static_cast<VARTYPE>(t.type));
            EXPECT_TRUE(Data(result) == Data(t.array));
        }
    }
}

TEST_F(Reading, BlocksInEitherOrderAndWhatTheyLeave) {
    const std::string header = "junk#14";
    const std::string data = Bytes({0x12, 0x34, 0x56, 0x78});
    struct Ordered {
        VARIANT_BOOL flag;
        std::string shorts;  // the two I2 elements' bytes in memory
    };
    for (const Ordered& o : {Ordered{VARIANT_TRUE, Bytes({0x34, 0x12, 0x78, 0x56})},
                             Ordered{VARIANT_BOOL(0x100), Bytes({0x34, 0x12, 0x78, 0x56})},
                             Ordered{VARIANT_BOOL(1), Bytes({0x34, 0x12, 0x78, 0x56})},
                             Ordered{VARIANT_FALSE, data}}) {
        SCOPED_TRACE(o.flag);
        ASSERT_EQ(io->put_BigEndian(o.flag), S_OK);
        resource->QueueReply(header + data + "7\n");
        unique_variant result;
        // seekToBlock false still seeks, and without flush the rest stays.
        EXPECT_EQ(Block(NumberType_I2, VARIANT_FALSE, result), S_OK);
        EXPECT_EQ(Data(result), o.shorts);
        EXPECT_EQ(NumberOk(VARIANT_TRUE), 7.0);
    }
    // A count that is no multiple of the element: refused after the block was
    // taken; the rest of the response stays.
    resource->QueueReply("#13abc;tail\n");
    unique_variant result;
    EXPECT_EQ(Block(NumberType_I4, VARIANT_FALSE, result), kParse);
    ExpectComponentError(TakeThreadError(),
                         "The Safearray cannot be converted to the desired type.", 1024);
    EXPECT_EQ(result.vt, VT_EMPTY);
    EXPECT_EQ(ReadOk(), ";tail\n");
    // Any non-zero flush drops the rest, however the response arrives.
    for (VARIANT_BOOL flush : {VARIANT_TRUE, VARIANT_BOOL(0x100), VARIANT_BOOL(2)}) {
        resource->QueueReplies({{"#12ab", kMore}, {"rest", kMore}, {"\n", QF_STATUS_END}});
        resource->QueueReply("after\n");
        EXPECT_EQ(Block(NumberType_UI1, flush, result), S_OK);
        EXPECT_EQ(Data(result), "ab");
        EXPECT_EQ(ReadOk(), "after\n");
    }
}

}  // namespace
}  // namespace qf::acceptance

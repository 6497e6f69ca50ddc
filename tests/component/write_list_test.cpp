// WriteList through the interface: element conversion and text, separators, the
// refusals with their messages and insertions, what stays in the write buffer, and
// the message end.
#include <cmath>
#include <fstream>
#include <limits>
#include <utility>

#include "tests/component/write_fixture.h"
#include "tests/support/data_path.h"

namespace qf::test {
namespace {

class WriteListTest : public WriteTest {
  protected:
    HRESULT WriteList(const VARIANT& array, INT type, const std::string& separator = ",",
                      VARIANT_BOOL end = VARIANT_TRUE) {
        unique_bstr text = Bstr(separator);
        return WriteListWith(array, type, text.get(), end);
    }
    HRESULT WriteListWith(const VARIANT& array, INT type, BSTR separator,
                          VARIANT_BOOL end = VARIANT_TRUE) {
        VARIANT argument = array;
        const HRESULT hr = io->WriteList(&argument, static_cast<NumberType>(type), separator, end);
        // The argument is read and never changed.
        EXPECT_EQ(std::memcmp(&argument, &array, sizeof(VARIANT)), 0);
        return hr;
    }
    // The line an array becomes, written alone with END.
    std::string Line(const VARIANT& array, INT type, const std::string& separator = ",") {
        EXPECT_EQ(WriteList(array, type, separator), S_OK);
        return Message();
    }
    void ExpectArgumentError(const std::string& text, DWORD helpContext) {
        ExpectComponentError(TakeThreadError(), text, helpContext);
    }
};

TEST_F(WriteListTest, NumbersInTheirTextFormsBetweenSeparators) {
    const unique_variant reals = ArrayOf<double>(VT_R8, {1.5, 2, -3});
    EXPECT_EQ(Line(reals, NumberType_R8), "1.5,2,-3\n");
    EXPECT_EQ(Line(reals, NumberType_R8, ";"), "1.5;2;-3\n");
    EXPECT_EQ(Line(ArrayOf<double>(VT_R8, {1.4, 2, -3}), NumberType_I4), "1,2,-3\n");
    EXPECT_EQ(Line(ArrayOf<SHORT>(VT_I2, {1, 2}), NumberType_R4), "1,2\n");
    EXPECT_EQ(Line(ArrayOf<double>(VT_R8, {1e-7, 0.5}), NumberType_R8), "1e-007,0.5\n");
    EXPECT_EQ(Line(ArrayOf<double>(VT_R8, {0.1, 123456789}), NumberType_R4), "0.1,1.234568e+008\n");
    EXPECT_EQ(Line(ArrayOf<double>(VT_R8, {-0.0, 1e15, 0.00001}), NumberType_R8),
              "0,1e+015,1e-005\n");
    EXPECT_EQ(Line(ArrayOf<SHORT>(VT_I2, {-32768, 32767}), NumberType_I2), "-32768,32767\n");
    EXPECT_EQ(Line(ArrayOf<BYTE>(VT_UI1, {0, 255}), NumberType_UI1), "0,255\n");
    EXPECT_EQ(Line(ArrayOf<BYTE>(VT_UI1, {7, 8}), NumberType_I4), "7,8\n");
    EXPECT_EQ(Line(ArrayOf<float>(VT_R4, {0.1f, 3.14159265f}), NumberType_R8),
              "0.100000001490116,3.14159274101257\n");
    EXPECT_EQ(Line(ArrayOf<LONGLONG>(VT_I8, {1LL << 40}), NumberType_R8), "1099511627776\n");
    EXPECT_EQ(Line(ArrayOf<VARIANT_BOOL>(VT_BOOL, {VARIANT_TRUE, VARIANT_FALSE}), NumberType_I2),
              "-1,0\n");
}

TEST_F(WriteListTest, OneElementStandsAloneAndNoElementsWriteNothing) {
    EXPECT_EQ(Line(ArrayOf<double>(VT_R8, {2.5}), NumberType_R8), "2.5\n");
    EXPECT_EQ(Write("X", false), S_OK);
    EXPECT_EQ(WriteList(ArrayOf<double>(VT_R8, {}), NumberType_R8, ",", VARIANT_FALSE), S_OK);
    EXPECT_EQ(Pending(), "X");
    // With nothing else pending, ending the message fails in the end itself.
    EXPECT_EQ(WriteList(ArrayOf<double>(VT_R8, {}), NumberType_R8), E_FAIL);
    ExpectArgumentError("An attempt was made to send an END signal on an empty buffer.", 1033);
    EXPECT_TRUE(resource->Calls().empty());
}

TEST_F(WriteListTest, ElementsKeepTheArraysOrderWhateverItsLowerBound) {
    EXPECT_EQ(Line(ArrayOf<LONG>(VT_I4, {10, 20, 30}, -2), NumberType_I4), "10,20,30\n");
    EXPECT_EQ(
        Line(ArrayOf<LONG>(VT_I4, {10, 20}, std::numeric_limits<LONG>::max() - 1), NumberType_I4),
        "10,20\n");
}

TEST_F(WriteListTest, TextListsWriteTheElementsText) {
    unique_variant one = I4(1), x = Text("x"), half = R8(2.5), empty;
    const unique_variant mixed = VariantArray({&one, &x, &half});
    EXPECT_EQ(Line(mixed, NumberType_BSTR), "1,x,2.5\n");
    EXPECT_EQ(Line(mixed, NumberType_Any), "1,x,2.5\n");
    // An empty element writes nothing; its separators stand together.
    const unique_variant gap = VariantArray({&one, &empty, &half});
    EXPECT_EQ(Line(gap, NumberType_BSTR), "1,,2.5\n");
    EXPECT_EQ(Line(gap, NumberType_Any), "1,,2.5\n");
    // Numbers under NumberType_BSTR are the coercion's text, not the number forms.
    EXPECT_EQ(Line(ArrayOf<double>(VT_R8, {0.1, 1e-7}), NumberType_BSTR), "0.1,1E-07\n");
}

TEST_F(WriteListTest, TextElementsEndAtTheirFirstNulAndGoOutInTheAnsiCodePage) {
    SAFEARRAY* a = SafeArrayCreateVector(VT_BSTR, 0, 4);
    auto* texts = static_cast<BSTR*>(a->pvData);
    texts[0] = Bstr("a").release();
    const char16_t hidden[] = u"b\0c";
    texts[1] = SysAllocStringLen(Ole(hidden), 3);
    texts[2] = nullptr;
    texts[3] = SysAllocString(Ole(u"caf\u00e9 \u20ac"));
    unique_variant v;
    v.vt = VT_ARRAY | VT_BSTR;
    v.parray = a;
    EXPECT_EQ(Line(v, NumberType_BSTR), "a,b,,caf\xe9 \x80\n");
}

TEST_F(WriteListTest, TheSeparatorIsOneCharacterInTheAnsiCodePage) {
    const unique_variant v = ArrayOf<LONG>(VT_I4, {1, 2, 3});
    EXPECT_EQ(Line(v, NumberType_I4, " "), "1 2 3\n");
    unique_bstr euro(SysAllocString(Ole(u"\u20ac")));
    EXPECT_EQ(WriteListWith(v, NumberType_I4, euro.get()), S_OK);
    EXPECT_EQ(Message(),
              "1\x80"
              "2\x80"
              "3\n");
    // The text ends at its first NUL.
    const char16_t commaThenMore[] = u",\0xyz";
    unique_bstr cut(SysAllocStringLen(Ole(commaThenMore), 5));
    EXPECT_EQ(WriteListWith(v, NumberType_I4, cut.get()), S_OK);
    EXPECT_EQ(Message(), "1,2,3\n");

    const std::string text =
        "The list separator character parameter must be a string containing a single character.";
    const char16_t nulFirst[] = u"\0,";
    unique_bstr empty = Bstr(""), two = Bstr(", "), nul(SysAllocStringLen(Ole(nulFirst), 2));
    for (BSTR separator : {empty.get(), two.get(), nul.get(), static_cast<BSTR>(nullptr)}) {
        EXPECT_EQ(WriteListWith(v, NumberType_I4, separator), E_INVALIDARG);
        ExpectArgumentError(text, 1035);
    }
    EXPECT_TRUE(resource->Calls().empty());
}

TEST_F(WriteListTest, ByReferenceArraysAreWrittenLikeTheArrayTheyReferTo) {
    unique_variant reals = ArrayOf<double>(VT_R8, {1.5, -2});
    EXPECT_EQ(Line(ByReference(reals), NumberType_R8), "1.5,-2\n");
    unique_variant one = I4(1), x = Text("x");
    unique_variant mixed = VariantArray({&one, &x});
    EXPECT_EQ(Line(ByReference(mixed), NumberType_BSTR), "1,x\n");
    // Elements of a VARIANT array may themselves refer to values.
    double referenced = 0.25;
    VARIANT byReference;
    byReference.vt = VT_BYREF | VT_R8;
    byReference.pdblVal = &referenced;
    const unique_variant holding = VariantArray({&byReference, &one});
    EXPECT_EQ(Line(holding, NumberType_R8), "0.25,1\n");
}

TEST_F(WriteListTest, ArgumentRefusalsBeforeAnythingIsWritten) {
    EXPECT_EQ(Write("pending", false), S_OK);
    const unique_variant v = ArrayOf<LONG>(VT_I4, {1});

    EXPECT_EQ(WriteList(I4(5), NumberType_I4), E_INVALIDARG);
    ExpectArgumentError("WriteList expected an array argument to write.", 1031);
    for (INT type : {0, 1, 6, 7, 11, 16, 0x2005, -1}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(WriteList(v, type), E_INVALIDARG);
        ExpectArgumentError("The NumberType argument was not a recognized enumeration value.",
                            1028);
    }
    // The array check comes first, then the type, then the separator.
    EXPECT_EQ(WriteList(I4(5), 6, ", "), E_INVALIDARG);
    ExpectArgumentError("WriteList expected an array argument to write.", 1031);
    EXPECT_EQ(WriteList(v, 6, ", "), E_INVALIDARG);
    ExpectArgumentError("The NumberType argument was not a recognized enumeration value.", 1028);

    SAFEARRAYBOUND bounds[] = {{2, 0}, {3, 0}};
    unique_variant square;
    square.vt = VT_ARRAY | VT_I4;
    square.parray = SafeArrayCreate(VT_I4, 2, bounds);
    EXPECT_EQ(WriteList(square, NumberType_I4), E_INVALIDARG);
    ExpectArgumentError("The Array argument was multidimensional.", 1029);

    unique_bstr comma = Bstr(",");
    SetMarkerError();
    EXPECT_EQ(io->WriteList(nullptr, NumberType_I4, comma.get(), VARIANT_TRUE), E_POINTER);
    EXPECT_EQ(TakeThreadError().description, kMarkerDescription);

    EXPECT_EQ(Pending(), "pending");
}

TEST_F(WriteListTest, AnArrayThePlatformRefusesIsMessage2003) {
    VARIANT none;
    none.vt = VT_ARRAY | VT_R8;
    none.parray = nullptr;
    EXPECT_EQ(WriteList(none, NumberType_R8), E_INVALIDARG);
    ExpectArgumentError("Bad Array Argument", 1017);
    // A reference to no array pointer at all is no array either.
    VARIANT nowhere;
    nowhere.vt = VT_BYREF | VT_ARRAY | VT_R8;
    nowhere.pparray = nullptr;
    EXPECT_EQ(WriteList(nowhere, NumberType_R8), E_INVALIDARG);
    ExpectArgumentError("Bad Array Argument", 1017);
    // Elements that are not the size the VARIANT's type says cannot be read as such.
    unique_variant bytes = ArrayOf<BYTE>(VT_UI1, {1, 2});
    VARIANT mislabelled = bytes;
    mislabelled.vt = VT_ARRAY | VT_R8;
    EXPECT_EQ(WriteList(mislabelled, NumberType_R8), E_INVALIDARG);
    ExpectArgumentError("Bad Array Argument", 1017);
    EXPECT_TRUE(resource->Calls().empty());
}

// Message 123 for an element index, as the platform formats it with the text of
// message 2008 (recorded in the data file).
std::map<LONG, std::string> RecordedElementMessages() {
    std::ifstream in(dataPath("oracle/element_message.txt"));
    std::map<LONG, std::string> messages;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t close = line.find("\" ", line.find("\"%2!s!\\\".\"") + 1);
        const LONG index = std::stol(line.substr(close + 2));
        const std::size_t out = line.find("out=\"") + 5;
        std::string text;
        for (std::size_t i = out; i + 1 < line.size(); ++i) {
            if (line[i] != '\\') {
                text.push_back(line[i]);
                continue;
            }
            const char e = line[++i];
            text.push_back(e == 'r' ? '\r' : e == 'n' ? '\n' : e);
        }
        messages[index] = text;
    }
    return messages;
}

TEST_F(WriteListTest, AnElementThatCannotBeConvertedIsMessage123WithItsIndex) {
    const std::map<LONG, std::string> recorded = RecordedElementMessages();
    ASSERT_EQ(recorded.size(), 6u);
    EXPECT_EQ(Write("pending", false), S_OK);
    for (const auto& [index, text] : recorded) {
        SCOPED_TRACE(index);
        // Lower bound 5, the element at 7 is the text «x»: element 7 is named. At
        // the ends of the range the failing element is the only one.
        unique_variant one = R8(1), x = Text("x");
        const unique_variant v =
            index == 7 ? VariantArray({&one, &one, &x, &one}, 5) : VariantArray({&x}, index);
        EXPECT_EQ(WriteList(v, NumberType_R8), E_INVALIDARG);
        ExpectArgumentError(text, 1017);
    }
    // An overflow is reported the same way; the element's own failure is the text.
    EXPECT_EQ(WriteList(ArrayOf<double>(VT_R8, {1, 2, 1e10}), NumberType_I4), E_INVALIDARG);
    ExpectArgumentError(
        "While attempting to convert element 2 of array to the desired data format, this\r\n"
        "error occurred:\r\n"
        "\"The variant argument could not be coerced to the desired type.\".",
        1017);
    // Nothing was written by any of them.
    EXPECT_EQ(Pending(), "pending");
}

// Arrays of plain numbers are converted and written from their data; the
// same elements one VARIANT each take the general coercion. Both give the
// same text, or the same failure naming the same element, for values at the
// edges of every element type and every numeric list type.
TEST_F(WriteListTest, PlainNumberArraysWriteAsTheirElementsOneVariantEachWould) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr float fmax = std::numeric_limits<float>::max();
    const std::vector<unique_variant> edges = [&] {
        std::vector<unique_variant> v;
        for (SHORT i : {SHORT{-32768}, SHORT{-129}, SHORT{-1}, SHORT{0}, SHORT{255}, SHORT{256},
                        SHORT{32767}})
            v.push_back(I2(i));
        for (LONG i : {std::numeric_limits<LONG>::min(), LONG{-32769}, LONG{-1}, LONG{0}, LONG{256},
                       LONG{32768}, LONG{16777217}, std::numeric_limits<LONG>::max()})
            v.push_back(I4(i));
        for (float f : {-fmax, -32768.5f, -0.5f, -0.0f, 0.5f, 1.5f, 2.5f, 255.5f, 32767.5f, 0.1f,
                        1e10f, std::numeric_limits<float>::denorm_min(), fmax,
                        static_cast<float>(inf), static_cast<float>(-inf), static_cast<float>(nan)})
            v.push_back(R4(f));
        for (double d : {-std::numeric_limits<double>::max(),
                         -2147483648.5,
                         -2147483648.4,
                         -32768.5,
                         -0.5,
                         -0.0,
                         0.5,
                         1.5,
                         2.5,
                         254.5,
                         255.5,
                         255.50000000000003,
                         2147483647.5,
                         0.1,
                         1e15,
                         123456789012345678.0,
                         1e-320,
                         3.5e38,
                         static_cast<double>(fmax),
                         1.0000000000000002,
                         inf,
                         -inf,
                         nan,
                         FromBits(0xfff8'0000'0000'0000)})
            v.push_back(R8(d));
        for (BYTE b : {BYTE{0}, BYTE{1}, BYTE{127}, BYTE{128}, BYTE{255}}) v.push_back(UI1(b));
        return v;
    }();
    struct Outcome {
        HRESULT hr;
        std::string text;  // the message, or the failure's description
        DWORD helpContext;
        bool operator==(const Outcome&) const = default;
    };
    const auto outcome = [&](const unique_variant& array, INT type) {
        const HRESULT hr = WriteList(array, type);
        if (hr == S_OK) return Outcome{hr, Message(), 0};
        const ThreadError e = TakeThreadError();
        EXPECT_EQ(Pending(), "");
        return Outcome{hr, e.description, e.helpContext};
    };
    // An array of one element at lower bound 5, both ways.
    const auto bothWays = [&](const unique_variant& value, INT type) {
        unique_variant typed;
        typed.vt = VT_ARRAY | value.vt;
        typed.parray = SafeArrayCreateVector(value.vt, 5, 1);
        std::memcpy(typed.parray->pvData, &value.llVal, typed.parray->cbElements);
        return std::pair{outcome(typed, type), outcome(VariantArray({&value}, 5), type)};
    };
    int failures = 0;
    for (INT type : {INT{NumberType_I2}, INT{NumberType_I4}, INT{NumberType_R4}, INT{NumberType_R8},
                     INT{NumberType_UI1}}) {
        for (const unique_variant& value : edges) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", vt " << value.vt << ", bits "
                                            << std::hex << value.llVal);
            const auto [typed, general] = bothWays(value, type);
            EXPECT_EQ(typed, general) << typed.text << " / " << general.text;
            failures += typed.hr != S_OK;
        }
    }
    // The edges reach the conversions' failures, not only their results.
    EXPECT_GT(failures, 0);

    // A whole array: separators, order, and the element named by its index.
    const std::vector<double> reals{1.5, -0.25, 1e300, 7};
    std::vector<const VARIANT*> each;
    std::vector<unique_variant> held;
    for (double d : reals) held.push_back(R8(d));
    for (const unique_variant& v : held) each.push_back(&v);
    for (INT type : {INT{NumberType_R8}, INT{NumberType_R4}, INT{NumberType_I4}}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(outcome(ArrayOf(VT_R8, reals, -3), type), outcome(VariantArray(each, -3), type));
    }
}

// Texts that fill the write area straight in runs leave in the same pieces as
// those written one VARIANT at a time, whatever the area's size against the
// longest text.
TEST_F(WriteListTest, PlainNumberArraysLeaveInTheSamePiecesAsOneVariantEach) {
    std::vector<double> reals;
    std::vector<unique_variant> held;
    for (int i = 0; i < 300; ++i) {
        reals.push_back((i % 2 ? -1 : 1) * std::pow(10.0, i % 40 - 20) / 3);
        held.push_back(R8(reals.back()));
    }
    std::vector<const VARIANT*> each;
    for (const unique_variant& v : held) each.push_back(&v);
    const auto pieces = [&](const unique_variant& array) {
        resource->ClearCalls();
        EXPECT_EQ(WriteList(array, NumberType_R8, ";"), S_OK);
        std::vector<std::pair<std::string, VARIANT_BOOL>> sent;
        for (const Call& c : resource->CallsOf(Op::Write)) sent.emplace_back(c.bytes, c.end);
        return sent;
    };
    for (LONG size : {7, 24, 25, 26, 30, 49, 64, 1000}) {
        SCOPED_TRACE(size);
        ASSERT_EQ(io->SetBufferSize(QF_BUFFER_WRITE, size), S_OK);
        EXPECT_EQ(Write("x", false), S_OK);
        const auto typed = pieces(ArrayOf(VT_R8, reals));
        EXPECT_EQ(Write("x", false), S_OK);
        EXPECT_EQ(typed, pieces(VariantArray(each)));
        EXPECT_GT(typed.size(), 1u);
    }
}

TEST_F(WriteListTest, AnyWithATypedArrayAsksTheCoercionForVariantsWhichItRefuses) {
    unique_variant texts;
    texts.vt = VT_ARRAY | VT_BSTR;
    texts.parray = SafeArrayCreateVector(VT_BSTR, 3, 1);
    for (const unique_variant& v :
         {ArrayOf<double>(VT_R8, {1.5, 2}, 3), ArrayOf<LONG>(VT_I4, {1}, 3), std::move(texts)}) {
        EXPECT_EQ(WriteList(v, NumberType_Any), E_INVALIDARG);
        ExpectArgumentError(
            "While attempting to convert element 3 of array to the desired data format, this\r\n"
            "error occurred:\r\n"
            "\"The variant argument could not be coerced to the desired type.\".",
            1017);
    }
    EXPECT_TRUE(resource->Calls().empty());
}

TEST_F(WriteListTest, AFailureWhileWritingLeavesTheEarlierElementsPending) {
    // A null has no text: under NumberType_Any that is found while writing.
    unique_variant one = I4(1), null = OfType(VT_NULL), two = I4(2);
    const unique_variant v = VariantArray({&one, &null, &two});
    EXPECT_EQ(WriteList(v, NumberType_Any), DISP_E_TYPEMISMATCH);
    ExpectArgumentError("The variant argument could not be coerced to the desired type.", 1017);
    EXPECT_TRUE(resource->Calls().empty());
    EXPECT_EQ(Pending(), "1,");
    // Under NumberType_BSTR it is found while loading, before anything is written.
    EXPECT_EQ(WriteList(v, NumberType_BSTR), E_INVALIDARG);
    EXPECT_EQ(Pending(), "");
}

TEST_F(WriteListTest, ATransferThatFailsMidMessageIsReportedNotAnEmptyEnd) {
    FailTheFirstPieceOfALongMessage(4);
    ExpectTheResourcesFailure(WriteList(ArrayOf<double>(VT_R8, {1.5, 2.5, 3.5}), NumberType_R8));
    // The stream was cleared and the buffer emptied: the next call works.
    EXPECT_EQ(WriteList(ArrayOf<LONG>(VT_I4, {7}), NumberType_I4), S_OK);
    EXPECT_EQ(resource->Writes().back(), "7\n");
    // The same for text elements.
    FailTheFirstPieceOfALongMessage(4);
    unique_variant a = Text("abc"), b = Text("def");
    ExpectTheResourcesFailure(WriteList(VariantArray({&a, &b}), NumberType_BSTR));
}

TEST_F(WriteListTest, ListsWithoutEndJoinAndLongOnesLeaveInPiecesOfTheAreasSize) {
    EXPECT_EQ(WriteList(ArrayOf<LONG>(VT_I4, {1, 2}), NumberType_I4, ",", VARIANT_FALSE), S_OK);
    EXPECT_EQ(WriteList(ArrayOf<LONG>(VT_I4, {3}), NumberType_I4, ",", VARIANT_FALSE), S_OK);
    EXPECT_EQ(Pending(), "1,23");

    ASSERT_EQ(io->SetBufferSize(QF_BUFFER_WRITE, 7), S_OK);
    std::vector<LONG> numbers(100);
    std::string expected;
    for (LONG i = 0; i < 100; ++i) {
        numbers[static_cast<std::size_t>(i)] = i * 37;
        expected += std::to_string(i * 37) + (i < 99 ? "," : "\n");
    }
    resource->SetSendEnd(VARIANT_FALSE);
    EXPECT_EQ(WriteList(ArrayOf<LONG>(VT_I4, numbers), NumberType_I4, ",", 1), S_OK);
    const std::vector<Call> writes = resource->CallsOf(Op::Write);
    std::string joined;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        joined += writes[i].bytes;
        EXPECT_EQ(writes[i].end, VARIANT_FALSE);
        if (i + 1 < writes.size()) {
            EXPECT_EQ(writes[i].bytes.size(), 7u);
        }
    }
    EXPECT_EQ(joined, expected);
}

}  // namespace
}  // namespace qf::test

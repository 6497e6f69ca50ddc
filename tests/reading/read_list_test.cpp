// ReadList through the interface: lists of every NumberType with their
// separators, the failures with their item numbers, and what the next read
// finds afterwards. Every case is read in every chunking of its response.
#include "tests/reading/reading_fixture.h"

namespace qf::test {
namespace {

using namespace std::string_literals;

const std::string kCoerced = "The variant argument could not be coerced to the desired type.";

std::string ItemNotInteger(int item) {
    return "Unexpected I/O termination or couldn't convert list item # " + std::to_string(item) +
           " to long/integer/byte format";
}
std::string ItemNotReal(int item) {
    return "Unexpected I/O termination or couldn't convert list item # " + std::to_string(item) +
           " to floating point format";
}

struct ListCase {
    const char* name;
    std::string response;
    NumberType type;
    // Elements joined with "|" on success.
    std::string elements = "";
    const char* separators = nullptr;
    // On failure: the HRESULT, the description (line breaks as spaces) and the
    // help context.
    HRESULT hr = S_OK;
    std::string description = "";
    DWORD helpContext = 0;
    // What ReadString finds next ("NEXT\n" is queued behind the response).
    std::string left = "NEXT\n";
};

void PrintTo(const ListCase& c, std::ostream* os) {
    PrintReadingCase(c.name, c.response, os);
}

ListCase Fails(const char* name, std::string response, NumberType type, HRESULT hr,
               std::string description, DWORD helpContext, std::string left = "NEXT\n",
               const char* separators = nullptr) {
    return {name,        std::move(response), type,           "", separators, hr,
            description, helpContext,         std::move(left)};
}

const std::vector<ListCase> kCases = {
    // Lists as instruments send them; the rest of the response after the
    // list's line is discarded.
    {"RealsAndAnInteger", "1.5,2.5,3\n", NumberType_R8, "1.5|2.5|3"},
    {"SecondLineDiscarded", "1;2\n3,4\n", NumberType_I4, "1|2"},
    {"ExponentForms", "+1.00000E+00,-2.5E-01\n", NumberType_R8, "1|-0.25"},
    {"LeadingLineFeedsDropped", "\n\n1,2\n", NumberType_I2, "1|2"},
    {"NoLineFeedAtTheEnd", "7;8", NumberType_UI1, "7|8"},
    {"BlanksAroundSeparators", "1.5 , 2.5", NumberType_R8, "1.5|2.5"},
    {"BlanksInsideANumberAreLeftOut", "1 E5,+ 5,1.5E -3\n", NumberType_R8, "1e+05|5|0.0015"},
    {"CarriageReturnBeforeTheLineFeed", "0.5,1\r\n", NumberType_R8, "0.5|1"},
    {"OtherSeparators", "1 2 3\n", NumberType_I4, "1|2|3", " "},
    {"OneOfManySeparators", "1:2/3\n", NumberType_I4, "1|2|3", ":/"},

    // Conversions: the nearest integer, ties to the even one; floats rounded.
    {"IntegersFromReals", "2.5,3.5,-2.5", NumberType_I4, "2|4|-2"},
    {"BytesFromNumbers", "255,0,1.5,2.5", NumberType_UI1, "255|0|2|2"},
    {"ShortsAtTheirLimits", "-32768,32767", NumberType_I2, "-32768|32767"},
    {"LongsAtTheirLimits", "-2147483648,2147483647", NumberType_I4, "-2147483648|2147483647"},
    {"FloatsRounded", "0.1,16777217", NumberType_R4, "0.1|16777216"},
    {"DoublesFromIntegers", "1,-2,2147483648", NumberType_R8, "1|-2|2147483648"},
    Fails("ByteOutOfRange", "300", NumberType_UI1, DISP_E_OVERFLOW, kCoerced, 1017),
    Fails("ShortOutOfRange", "40000", NumberType_I2, DISP_E_OVERFLOW, kCoerced, 1017),
    Fails("LongOutOfRange", "1,2147483648\n", NumberType_I4, DISP_E_OVERFLOW, kCoerced, 1017, ""),
    Fails("FloatOutOfRange", "1e39", NumberType_R4, DISP_E_OVERFLOW, kCoerced, 1017),
    Fails("NegativeByte", "1,-1,2\n", NumberType_UI1, DISP_E_OVERFLOW, kCoerced, 1017, "2\n"),

    // Items that are not numbers, counted from 1.
    Fails("EmptyItem", "1,,2", NumberType_I2, kParseFailure, ItemNotInteger(2), 1034, "2"),
    Fails("SeparatorAtTheEnd", "1,2,\n", NumberType_I2, kParseFailure, ItemNotInteger(3), 1034, ""),
    Fails("EmptyResponse", "", NumberType_I2, kParseFailure, ItemNotInteger(1), 1034),
    Fails("OnlyLineFeeds", "\n\n", NumberType_I4, kParseFailure, ItemNotInteger(1), 1034),
    Fails("BlankBetweenNumbersMakesText", "1.5 2.5", NumberType_R8, kParseFailure, ItemNotReal(1),
          1034),
    Fails("TextInTheMiddle", "1,2 3,4\n", NumberType_R4, kParseFailure, ItemNotReal(2), 1034,
          "4\n"),
    Fails("BeyondTheDoubleRange", "1E999", NumberType_R8, kParseFailure, ItemNotReal(1), 1034),
    Fails("TwelfthItem", "1,2,3,4,5,6,7,8,9,10,11,x\n", NumberType_R8, kParseFailure,
          ItemNotReal(12), 1034, ""),
    Fails("CommaThatIsNoSeparator", "12,5;7", NumberType_R8, kParseFailure, ItemNotReal(1), 1034,
          "7", ";"),

    // NumberType_Any keeps each item as the scanner makes it.
    {"AnyKeepsTypes", "1,abc,2.5\n", NumberType_Any, "I4:1|BSTR:abc|R8:2.5"},
    {"AnyTextsAsSent", "#H1F,\"q u\",-0.5 ,1E999\n", NumberType_Any,
     "BSTR:#H1F|BSTR:\"q u\"|BSTR:-0.5 |BSTR:1E999"},
    {"TextStartedAsANumberKeepsItsComma", "12,5;7", NumberType_Any, "BSTR:12,5|I4:7", ";"},
    {"LargeIntegerIsAReal", "2147483648,-2147483648", NumberType_Any,
     "R8:2147483648|I4:-2147483648"},
    Fails("AnyEmpty", "", NumberType_Any, kParseFailure, "Unexpected I/O data termination", 1034),
    Fails("AnyEmptyItem", "a,,b\n", NumberType_Any, kParseFailure,
          "Unexpected I/O data termination", 1034, "b\n"),

    // NumberType_BSTR splits at the separators and line feeds alone.
    {"TextsSplit", "a b;;c,d\ne", NumberType_BSTR, "a b|c,d|e", ";"},
    {"TextsWithDefaultSeparators", "a,b\r\n", NumberType_BSTR, "a|b\\x0D"},
    {"TextsEmpty", "", NumberType_BSTR, ""},
    {"TextsOfOnlySeparators", ",;\n,", NumberType_BSTR, ""},
    {"TextsOfNumbers", "1.5,2\n", NumberType_BSTR, "1.5|2"},

    // A type that is not a NumberType is refused before anything is read.
    Fails("NotANumberType", "1,2\n", NumberType(7), kParseFailure,
          "The NumberType argument was not a recognized enumeration value.", 1028, "1,2\n"),
    Fails("BlockOnlyTypeValue", "1,2\n", NumberType(0), kParseFailure,
          "The NumberType argument was not a recognized enumeration value.", 1028, "1,2\n"),

    // The scanner's own limits: a token longer than its buffer is a parse
    // failure, and the scan stops there.
    Fails("LongRunOfBlanks", std::string(120, ' ') + "1", NumberType_R8, kParseFailure,
          "Could not parse I/O data", 1034, std::string(20, ' ') + "1"),
    Fails("HundredDigits", "1," + std::string(150, '7') + ",3", NumberType_I4, kParseFailure,
          "Could not parse I/O data", 1034, std::string(50, '7') + ",3"),
};

class ReadListTest : public ReadingTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ReadListTest, GivesTheElementsOrTheFailureAndLeavesTheRest) {
    const ListCase& c = GetParam();
    for (std::size_t chunk : kChunkings) {
        SCOPED_TRACE("chunks of " + std::to_string(chunk));
        ASSERT_EQ(AttachNewResource(), S_OK);
        Respond(c.response, chunk);
        const ReadResult r = List(c.type, c.separators);
        ASSERT_EQ(r.hr, c.hr);
        if (SUCCEEDED(c.hr)) {
            ExpectArray(r, c.type, c.elements);
        } else {
            EXPECT_EQ(r.vt, VT_EMPTY);
            ExpectComponentError(r.error, r.error.description, c.helpContext);
            EXPECT_EQ(Unbroken(r.error.description), c.description);
        }
        EXPECT_EQ(Escaped(Left()), Escaped(c.left));
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, ReadListTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

using ReadListEdgeTest = ReadingTest;

TEST_F(ReadListEdgeTest, ItemMessagesBreakLinesAt80Characters) {
    Respond("1,x");
    const ReadResult r = List(NumberType_I2);
    EXPECT_EQ(r.error.description,
              "Unexpected I/O termination or couldn't convert list item # 2 to\r\n"
              "long/integer/byte format");
}

TEST_F(ReadListEdgeTest, EmptySeparatorTextMeansCommaAndSemicolon) {
    unique_bstr empty = Bstr("");
    Respond("1;2,3\n");
    unique_variant value;
    ASSERT_EQ(io->ReadList(NumberType_I4, empty.get(), value.get()), S_OK);
    EXPECT_EQ(Joined(Describe(S_OK, value).elements), "1|2|3");
}

TEST_F(ReadListEdgeTest, SeparatorTextEndsAtItsFirstNulAndIsTakenInTheAnsiCodePage) {
    std::u16string text = u"\u20ac";
    text.push_back(u'\0');
    text += u"2";
    unique_bstr separators(SysAllocStringLen(Ole(text.data()), static_cast<UINT>(text.size())));
    // The euro sign is byte 0x80 in the ANSI code page; "2" after the NUL is
    // no separator.
    Respond(
        "1\x80"
        "2\x80"
        "3\n");
    unique_variant value;
    ASSERT_EQ(io->ReadList(NumberType_I4, separators.get(), value.get()), S_OK);
    EXPECT_EQ(Joined(Describe(S_OK, value).elements), "1|2|3");
}

TEST_F(ReadListEdgeTest, WholeResponseOverManyRefillsOfTheReadBuffer) {
    ASSERT_EQ(io->SetBufferSize(QF_BUFFER_READ, 7), S_OK);
    std::string response;
    std::string expected;
    for (int i = 0; i < 500; ++i) {
        response += (i ? "," : "") + std::to_string(i * 3) + ".25";
        expected += (i ? "|" : "") + Shortest(i * 3 + 0.25);
    }
    resource->SetPendingResponse(response + "\n");
    const ReadResult r = List(NumberType_R8);
    ASSERT_EQ(r.hr, S_OK);
    EXPECT_EQ(Joined(r.elements), expected);
    EXPECT_EQ(Left(), "NEXT\n");
}

TEST_F(ReadListEdgeTest, RestOfAnUnfinishedResponseIsDrainedFromTheDevice) {
    resource->QueueReplies({{"1,2\n3,", QF_STATUS_MAX_COUNT_READ},
                            {"4,5", QF_STATUS_MAX_COUNT_READ},
                            {"6\n", QF_STATUS_END}});
    const ReadResult r = List(NumberType_I4);
    EXPECT_EQ(Joined(r.elements), "1|2");
    EXPECT_EQ(resource->CallsOf(Op::ReadAsString).size(), 2u);
    EXPECT_EQ(Left(), "NEXT\n");
}

TEST_F(ReadListEdgeTest, FailedReadWhereAnItemShouldBeEndsTheInputThere) {
    resource->QueueReply("1,2,", QF_STATUS_MAX_COUNT_READ);
    resource->FailNext(Op::Read, kTimeout, ScriptedError{}, 1);
    const ReadResult r = List(NumberType_I4);
    EXPECT_EQ(r.hr, kParseFailure);
    EXPECT_EQ(Unbroken(r.error.description), ItemNotInteger(3));
    EXPECT_EQ(Left(), "NEXT\n");
}

TEST_F(ReadListEdgeTest, FailedReadAfterACompleteItemIsTheResourceFailure) {
    resource->QueueReply("1,2", QF_STATUS_MAX_COUNT_READ);
    resource->FailNext(Op::Read, kTimeout, ScriptedError{}, 1);
    const ReadResult r = List(NumberType_I4);
    EXPECT_EQ(r.hr, kTimeout);
    EXPECT_EQ(r.vt, VT_EMPTY);
    ExpectResourceError(r.error, ScriptedError{});
    EXPECT_EQ(Left(), "NEXT\n");
}

TEST_F(ReadListEdgeTest, LongListsOfEveryKindKeepEveryItem) {
    // Past several growths of the result array.
    std::string numbers, texts, expectedNumbers, expectedTexts;
    for (int i = 0; i < 1000; ++i) {
        numbers += (i ? ";" : "") + std::to_string(i - 500);
        expectedNumbers += (i ? "|" : "") + std::to_string(i - 500);
        texts += (i ? "," : "") + Letters(1 + i % 7);
        expectedTexts += (i ? "|" : "") + Letters(1 + i % 7);
    }
    for (NumberType type : {NumberType_I2, NumberType_I4, NumberType_R4, NumberType_R8}) {
        Respond(numbers + "\n");
        EXPECT_EQ(Joined(List(type).elements), expectedNumbers) << type;
    }
    Respond(texts + "\n");
    EXPECT_EQ(Joined(List(NumberType_BSTR).elements), expectedTexts);
    Respond(texts + "\n");
    const ReadResult any = List(NumberType_Any);
    ASSERT_EQ(any.elements.size(), 1000u);
    EXPECT_EQ(any.elements[999], "BSTR:" + Letters(1 + 999 % 7));
}

TEST_F(ReadListEdgeTest, ListFailingLateFreesWhatItHadCollected) {
    std::string texts;
    for (int i = 0; i < 300; ++i) texts += Letters(5) + ",";
    Respond(texts + ",x\n");
    const ReadResult r = List(NumberType_Any);
    EXPECT_EQ(r.hr, kParseFailure);
    EXPECT_EQ(r.vt, VT_EMPTY);
    EXPECT_EQ(Left(), "x\n");
}

TEST_F(ReadListEdgeTest, ConsecutiveListsReadConsecutiveResponses) {
    Respond("1,2\n");
    EXPECT_EQ(Joined(List(NumberType_I4).elements), "1|2");
    Respond("3,4\n");
    EXPECT_EQ(Joined(List(NumberType_I4).elements), "3|4");
}

}  // namespace
}  // namespace qf::test

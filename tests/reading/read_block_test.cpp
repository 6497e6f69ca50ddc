// ReadIEEEBlock through the interface: blocks of every element type in both
// byte orders, headers good and bad, the end of a response inside the data,
// failing reads, and what the next read finds. Every case is read in every
// chunking of its response.
#include <utility>

#include "tests/reading/reading_fixture.h"
#include "tests/support/peak_memory.h"
#include "tests/support/shadow_sanitizer.h"

namespace qf::test {
namespace {

using namespace std::string_literals;

const std::string kNoBlock = "No binary block was found in the input stream.";
const std::string kTooShort =
    "The amount of data retrieved before the end of input was less than the specified size of "
    "the binary block.";
const std::string kNotParsed = "The Binary Block could not be parsed.";
const std::string kNotConverted = "The Safearray cannot be converted to the desired type.";

struct BlockCase {
    const char* name;
    std::string response;
    NumberType type;
    std::string elements = "";  // joined with "|" on success
    bool bigEndian = true;
    bool flushToEnd = false;
    HRESULT hr = S_OK;
    std::string description = "";
    DWORD helpContext = 0;
    std::string left = "NEXT\n";
};

void PrintTo(const BlockCase& c, std::ostream* os) {
    PrintReadingCase(c.name, c.response, os);
}

BlockCase Fails(const char* name, std::string response, NumberType type, HRESULT hr,
                std::string description, DWORD helpContext, std::string left = "NEXT\n") {
    return {name,        std::move(response), type, "", true, false, hr, std::move(description),
            helpContext, std::move(left)};
}

const std::vector<BlockCase> kCases = {
    // The data part of the block, in the type's elements.
    {"Bytes", "#15hello", NumberType_UI1, "104|101|108|108|111", true, false, S_OK, "", 0, ""},
    {"BytesFlushed", "#15hello\n", NumberType_UI1, "104|101|108|108|111", true, true},
    {"JunkBeforeTheBlock", "junk#14\x00\x01\x00\x02"s, NumberType_I2, "1|2", true, false, S_OK, "",
     0, ""},
    {"LittleEndianShorts", "junk#14\x00\x01\x00\x02"s, NumberType_I2, "256|512", false, false, S_OK,
     "", 0, ""},
    {"Double", "#18\x3F\xF0\x00\x00\x00\x00\x00\x00\n"s, NumberType_R8, "1", true, false, S_OK, "",
     0, "\n"},
    {"LittleEndianDouble", "#18\x00\x00\x00\x00\x00\x00\xF0\x3F\n"s, NumberType_R8, "1", false,
     true},
    {"Longs", "#212\x00\x00\x01\x00\xFF\xFF\xFF\xFE\x80\x00\x00\x00"s, NumberType_I4,
     "256|-2|-2147483648", true, true},
    {"Floats", "#18\x3F\x80\x00\x00\xC0\x00\x00\x00"s, NumberType_R4, "1|-2", true, true},
    {"ManyDoublesSplitAcrossChunks",
     "#240"
     "\x3F\xF0\x00\x00\x00\x00\x00\x00\x40\x00\x00\x00\x00\x00\x00\x00"
     "\x40\x08\x00\x00\x00\x00\x00\x00\x40\x10\x00\x00\x00\x00\x00\x00"
     "\xC0\x14\x00\x00\x00\x00\x00\x00"s,
     NumberType_R8, "1|2|3|4|-5", true, true},
    {"EmptyBytes", "#10", NumberType_UI1, "", true, true},
    {"EmptyDoubles", "#10\n", NumberType_R8, "", true, false, S_OK, "", 0, "\n"},
    {"LineFeedsAndHashesInsideTheData", "#16\n#\n\x00#\n\n"s, NumberType_UI1, "10|35|10|0|35|10",
     true, false, S_OK, "", 0, "\n"},

    // The length characters: leading blanks and a plus sign allowed, what
    // follows the digits ignored.
    {"CharactersAfterTheDigitsIgnored", "#312aABCDEFGHIJKL", NumberType_UI1,
     "65|66|67|68|69|70|71|72|73|74|75|76", true, true},
    {"PlusSign", "#3+12ABCDEFGHIJKL", NumberType_I2, "16706|17220|17734|18248|18762|19276", true,
     true},
    {"LeadingBlank", "#3 12ABCDEFGHIJKL", NumberType_I4, "1094861636|1162233672|1229605708", true,
     true},
    {"LeadingZeros", "#9000000004ABCD", NumberType_I4, "1094861636", true, true},

    // Headers that announce no count.
    Fails("ZeroDigits", "#0", NumberType_UI1, kParseFailure, kNotParsed, 1021, ""),
    Fails("NoDigitsInTheLength", "#2x5\n", NumberType_UI1, kParseFailure, kNotParsed, 1021, "\n"),
    Fails("HashIsTheLastCharacter", "#", NumberType_UI1, kParseFailure, kNotParsed, 1021),
    Fails("CountCharacterBelowZero", "#/12\n", NumberType_UI1, kParseFailure, kNotParsed, 1021,
          "12\n"),
    Fails("CountCharacterAboveNine", "#:12\n", NumberType_UI1, kParseFailure, kNotParsed, 1021,
          "12\n"),
    Fails("CountLetter", "#A12\n", NumberType_UI1, kParseFailure, kNotParsed, 1021, "12\n"),
    Fails("MinusSign", "#2-5abcde\n", NumberType_UI1, kParseFailure, kNotParsed, 1021, "abcde\n"),
    Fails("SignsOnly", "#2+-abc\n", NumberType_UI1, kParseFailure, kNotParsed, 1021, "abc\n"),

    // Responses that end too soon.
    Fails("NoHash", "abc\n", NumberType_UI1, kParseFailure, kNoBlock, 1019),
    Fails("EmptyResponse", "", NumberType_UI1, kParseFailure, kNoBlock, 1019),
    Fails("EndInsideTheLength", "#5123", NumberType_UI1, kParseFailure, kTooShort, 1020),

    // The type is looked at once the block has been read.
    Fails("OddBytesForShorts", "#13abc\n", NumberType_I2, kParseFailure, kNotConverted, 1024, "\n"),
    Fails("BytesForDoubles", "#212abcdefghijkl\n", NumberType_R8, kParseFailure, kNotConverted,
          1024, "\n"),
    Fails("TextType", "#13abc\n", NumberType_BSTR, E_INVALIDARG, kNotConverted, 1024, "\n"),
    Fails("AnyType", "#10\n", NumberType_Any, E_INVALIDARG, kNotConverted, 1024, "\n"),
    Fails("NoNumberType", "#14abcd\n", NumberType(6), E_INVALIDARG, kNotConverted, 1024, "\n"),
};

class ReadBlockTest : public ReadingTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(ReadBlockTest, GivesTheElementsOrTheFailureAndLeavesTheRest) {
    const BlockCase& c = GetParam();
    for (std::size_t chunk : kChunkings) {
        SCOPED_TRACE("chunks of " + std::to_string(chunk));
        ASSERT_EQ(AttachNewResource(), S_OK);
        ASSERT_EQ(io->put_BigEndian(c.bigEndian ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
        Respond(c.response, chunk);
        const ReadResult r = Block(c.type, c.flushToEnd);
        ASSERT_EQ(r.hr, c.hr);
        if (SUCCEEDED(c.hr)) {
            ExpectArray(r, c.type, c.elements);
        } else {
            EXPECT_EQ(r.vt, VT_EMPTY);
            ExpectComponentError(r.error, c.description, c.helpContext);
        }
        EXPECT_EQ(Escaped(Left()), Escaped(c.left));
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, ReadBlockTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

using ReadBlockEdgeTest = ReadingTest;

TEST_F(ReadBlockEdgeTest, TerminationCharactersInsideTheDataEndNothing) {
    // A resource that ends each read at a line feed, as with the termination
    // character enabled: the declared count decides where the block ends.
    const std::string data = "1\n2\n\n3\n";
    const std::string response = "#17" + data + "tail\n";
    std::vector<Reply> replies;
    std::size_t from = 0;
    for (std::size_t at; (at = response.find('\n', from)) != std::string::npos; from = at + 1)
        replies.push_back({response.substr(from, at + 1 - from), QF_STATUS_TERMINATION_CHAR});
    resource->QueueReplies(replies);
    const ReadResult r = Block(NumberType_UI1);
    ASSERT_EQ(r.hr, S_OK);
    EXPECT_EQ(Joined(r.elements), "49|10|50|10|10|51|10");
    // The read that brought the last data byte ended there too: that end is
    // still to come, then the next part.
    EXPECT_EQ(ReadOk(), "");
    EXPECT_EQ(ReadOk(), "tail\n");
}

TEST_F(ReadBlockEdgeTest, EndInsideTheDataEndsNothing) {
    resource->QueueReplies(
        {{"#16ab", QF_STATUS_END}, {"cd", QF_STATUS_END}, {"ef\n", QF_STATUS_END}});
    const ReadResult r = Block(NumberType_UI1);
    ASSERT_EQ(r.hr, S_OK);
    EXPECT_EQ(Joined(r.elements), "97|98|99|100|101|102");
    EXPECT_EQ(ReadOk(), "\n");
}

TEST_F(ReadBlockEdgeTest, EmptyReadsInsideTheDataAreAskedAgain) {
    resource->QueueReplies({{"#14ab", QF_STATUS_MAX_COUNT_READ},
                            {"", QF_STATUS_MAX_COUNT_READ},
                            {"", QF_STATUS_MAX_COUNT_READ},
                            {"cd", QF_STATUS_END}});
    EXPECT_EQ(Joined(Block(NumberType_UI1, true).elements), "97|98|99|100");
}

TEST_F(ReadBlockEdgeTest, FailedReadInsideTheDataIsMessage105) {
    resource->QueueReply("#14ab", QF_STATUS_MAX_COUNT_READ);
    resource->FailNext(Op::Read, kTimeout, ScriptedError{}, 1);
    const ReadResult r = Block(NumberType_UI1);
    EXPECT_EQ(r.hr, kParseFailure);
    EXPECT_EQ(r.vt, VT_EMPTY);
    ExpectComponentError(r.error, kNotParsed, 1021);
    EXPECT_EQ(Left(), "NEXT\n");
}

TEST_F(ReadBlockEdgeTest, FailedReadInsideTheHeaderIsTheResourceFailure) {
    resource->QueueReply("xx#1", QF_STATUS_MAX_COUNT_READ);
    resource->FailNext(Op::Read, kTimeout, ScriptedError{}, 1);
    const ReadResult r = Block(NumberType_UI1);
    EXPECT_EQ(r.hr, kTimeout);
    ExpectResourceError(r.error, ScriptedError{});
    EXPECT_EQ(Left(), "NEXT\n");
}

TEST_F(ReadBlockEdgeTest, FailedFlushIsTheResourceFailureAndTheResultStaysEmpty) {
    resource->QueueReply("#12ab,more", QF_STATUS_MAX_COUNT_READ);
    resource->FailNext(Op::ReadAsString, kTimeout);
    const ReadResult r = Block(NumberType_UI1, true);
    EXPECT_EQ(r.hr, kTimeout);
    EXPECT_EQ(r.vt, VT_EMPTY);
    ExpectResourceError(r.error, ScriptedError{});
    EXPECT_EQ(Left(), "NEXT\n");
}

TEST_F(ReadBlockEdgeTest, FlushDrainsTheRestOfAnUnfinishedResponse) {
    resource->QueueReplies({{"#12ab,", QF_STATUS_MAX_COUNT_READ},
                            {"more", QF_STATUS_MAX_COUNT_READ},
                            {"\n", QF_STATUS_END}});
    EXPECT_EQ(Joined(Block(NumberType_UI1, true).elements), "97|98");
    EXPECT_EQ(resource->CallsOf(Op::ReadAsString).size(), 2u);
    EXPECT_EQ(Left(), "NEXT\n");
}

TEST_F(ReadBlockEdgeTest, BlocksOneAfterAnotherInOneResponse) {
    Respond("#12ab#13cde;#11f\n");
    EXPECT_EQ(Joined(Block(NumberType_UI1).elements), "97|98");
    EXPECT_EQ(Joined(Block(NumberType_UI1).elements), "99|100|101");
    EXPECT_EQ(Joined(Block(NumberType_UI1, true).elements), "102");
    EXPECT_EQ(Left(), "NEXT\n");
}

TEST_F(ReadBlockEdgeTest, LargeBlockInBothByteOrders) {
    std::string data;
    for (int i = 0; i < 100000; ++i) {
        const std::uint32_t v = static_cast<std::uint32_t>(i) * 2654435761u;
        for (int b = 3; b >= 0; --b) data.push_back(static_cast<char>(v >> (8 * b)));
    }
    for (bool big : {true, false}) {
        SCOPED_TRACE(big);
        ASSERT_EQ(io->put_BigEndian(big ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
        resource->SetPendingResponse("#6400000" + data);
        unique_variant value;
        ASSERT_EQ(io->ReadIEEEBlock(NumberType_I4, VARIANT_TRUE, VARIANT_TRUE, value.get()), S_OK);
        LONG* elements = nullptr;
        ASSERT_EQ(SafeArrayAccessData(value.parray, reinterpret_cast<void**>(&elements)), S_OK);
        for (int i = 0; i < 100000; ++i) {
            std::uint32_t v = static_cast<std::uint32_t>(i) * 2654435761u;
            if (!big) v = __builtin_bswap32(v);
            ASSERT_EQ(static_cast<std::uint32_t>(elements[i]), v) << i;
        }
        SafeArrayUnaccessData(value.parray);
    }
}

TEST_F(ReadBlockEdgeTest, HugeCountWithLittleDataCommitsLittleMemory) {
    // Nearly 10^9 bytes announced, a few thousand sent, then the instrument
    // falls silent: the call fails with 105, and the process never held much
    // more than the bytes received.
    const std::pair<const char*, NumberType> kBlocks[] = {{"#9999999999", NumberType_UI1},
                                                          {"#9999999992", NumberType_R8},
                                                          {"#9999999999", NumberType_BSTR}};
    for (const auto& [header, type] : kBlocks) {
        SCOPED_TRACE(header);
        resource->QueueReply(header + Letters(5000), QF_STATUS_MAX_COUNT_READ);
        const std::size_t before = PeakResidentBytes();
        const ReadResult r = Block(type);
        EXPECT_EQ(r.hr, kParseFailure);
        ExpectComponentError(r.error, kNotParsed, 1021);
        if (!kShadowSanitizer) {
            EXPECT_LT(PeakResidentBytes(), before + (16u << 20));
        }
    }
}

}  // namespace
}  // namespace qf::test

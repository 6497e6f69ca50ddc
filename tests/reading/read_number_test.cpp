// ReadNumber through the interface: the number, the failures, and what the
// next read finds: the rest of the response when it is put back, the next
// response when it is flushed. Every case is read in every chunking.
#include "tests/reading/reading_fixture.h"

namespace qf::test {
namespace {

const std::string kNotANumber = "Couldn't interpret I/O data as single number.";

struct NumberCase {
    const char* name;
    std::string response;
    bool flushToEnd;
    // The number on success; the description of message 129 otherwise.
    std::string number;
    std::string left = "NEXT\n";
    bool fails = false;
};

void PrintTo(const NumberCase& c, std::ostream* os) {
    PrintReadingCase(c.name, c.response, os);
}

const std::vector<NumberCase> kCases = {
    {"Exponent", "+1.234E+01\n", false, "12.34", "\n"},
    {"IntegerBecomesAReal", "42", false, "42"},
    {"RestIsPutBack", "1.5,2.5\n", false, "1.5", ",2.5\n"},
    {"RestOfManyLinesIsPutBack", "7\n8\n9\n", false, "7", "\n8\n9\n"},
    {"FlushDropsTheRest", "7,8,9\n", true, "7"},
    {"FlushOfALoneNumber", "-0.25\n", true, "-0.25"},
    {"LeadingLineFeedsDropped", "\n\n5\n", false, "5", "\n"},
    {"BlanksInsideTheNumberAreLeftOut", "1 E5\n", false, "100000", "\n"},
    {"SignWithBlanks", "- 5;x", false, "-5", ";x"},
    {"TextAfterTheNumberIsRest", "5 V\n", false, "5", "V\n"},
    {"LargeIntegerIsAReal", "2147483648", true, "2147483648"},
    {"Abc", "abc", false, kNotANumber, "NEXT\n", true},
    {"Empty", "", false, kNotANumber, "NEXT\n", true},
    {"SeparatorFirst", ",2.5\n", false, kNotANumber, "2.5\n", true},
    {"BeyondTheDoubleRange", "1E999,2\n", false, kNotANumber, "NEXT\n", true},
    {"HundredBlanks", std::string(130, ' ') + "5\n", false, "Could not parse I/O data",
     std::string(30, ' ') + "5\n", true},
};

class ReadNumberTest : public ReadingTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(ReadNumberTest, GivesTheNumberOrTheFailureAndLeavesTheRest) {
    const NumberCase& c = GetParam();
    for (std::size_t chunk : kChunkings) {
        SCOPED_TRACE("chunks of " + std::to_string(chunk));
        ASSERT_EQ(AttachNewResource(), S_OK);
        Respond(c.response, chunk);
        const ReadResult r = Number(c.flushToEnd);
        if (c.fails) {
            EXPECT_EQ(r.hr, kParseFailure);
            EXPECT_EQ(r.vt, VT_EMPTY);
            ExpectComponentError(r.error, c.number, c.number == kNotANumber ? 1049 : 1034);
        } else {
            EXPECT_EQ(r.hr, S_OK);
            EXPECT_EQ(r.vt, VT_R8);
            EXPECT_EQ(Joined(r.elements), Shortest(std::stod(c.number)));
        }
        EXPECT_EQ(Escaped(Left()), Escaped(c.left));
    }
}

INSTANTIATE_TEST_SUITE_P(Numbers, ReadNumberTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

using ReadNumberEdgeTest = ReadingTest;

TEST_F(ReadNumberEdgeTest, TypeIsNotLookedAt) {
    for (NumberType type : {NumberType_BSTR, NumberType_UI1, NumberType(99)}) {
        Respond("300.5\n");
        const ReadResult r = Number(true, type);
        EXPECT_EQ(r.vt, VT_R8);
        EXPECT_EQ(Joined(r.elements), "300.5");
    }
}

TEST_F(ReadNumberEdgeTest, NumbersOneAfterAnotherFromOneResponse) {
    Respond("1.5,2.5\n");
    EXPECT_EQ(Joined(Number().elements), "1.5");
    // What is left starts with a separator: no number, and no list item either.
    ReadResult second = Number();
    EXPECT_EQ(second.hr, kParseFailure);
    EXPECT_EQ(second.error.description, kNotANumber);
    // The separator went with the failure; the rest stays.
    EXPECT_EQ(ReadOk(), "2.5\n");
    Respond("1.5,2.5\n");
    EXPECT_EQ(Joined(Number().elements), "1.5");
    ReadResult list = List(NumberType_R8);
    EXPECT_EQ(list.hr, kParseFailure);
    EXPECT_EQ(Unbroken(list.error.description),
              "Unexpected I/O termination or couldn't convert list item # 1 to floating point "
              "format");
}

TEST_F(ReadNumberEdgeTest, PutBackRestIsOneResponseWithoutAnotherDeviceRead) {
    resource->QueueReplies({{"3.25,", QF_STATUS_MAX_COUNT_READ}, {"4\n", QF_STATUS_END}});
    EXPECT_EQ(Joined(Number().elements), "3.25");
    EXPECT_EQ(resource->CallsOf(Op::Read).size(), 2u);
    EXPECT_EQ(ReadOk(), ",4\n");
    EXPECT_EQ(resource->CallsOf(Op::Read).size(), 2u);
}

TEST_F(ReadNumberEdgeTest, LongRestIsPutBackWhole) {
    std::string rest;
    for (int i = 0; i < 200000; ++i) rest += "," + std::to_string(i);
    rest += "\n";
    resource->SetPendingResponse("0.5" + rest);
    EXPECT_EQ(Joined(Number().elements), "0.5");
    EXPECT_EQ(ReadOk(), rest);
}

TEST_F(ReadNumberEdgeTest, FailedReadOfTheRestIsReportedAndNothingIsPutBack) {
    for (bool flush : {false, true}) {
        SCOPED_TRACE(flush);
        resource->QueueReply("1.5,", QF_STATUS_MAX_COUNT_READ);
        resource->FailNext(Op::Read, kTimeout, ScriptedError{}, 1);
        const ReadResult r = Number(flush);
        EXPECT_EQ(r.hr, kTimeout);
        EXPECT_EQ(r.vt, VT_EMPTY);
        ExpectResourceError(r.error, ScriptedError{});
        EXPECT_EQ(Left(), "NEXT\n");
    }
}

TEST_F(ReadNumberEdgeTest, FailedFirstReadEndsTheInputBeforeAnyNumber) {
    // The input ends where the read failed; the parse reports what it found.
    resource->FailNext(Op::Read, kTimeout);
    const ReadResult r = Number();
    EXPECT_EQ(r.hr, kParseFailure);
    EXPECT_EQ(r.error.description, kNotANumber);
    EXPECT_EQ(Left(), "NEXT\n");
}

}  // namespace
}  // namespace qf::test

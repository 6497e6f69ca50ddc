// The write and read areas as the resource sees them: pieces of exactly the
// write area's size sent when the next byte arrives, END switched off for
// every piece but the message end, responses gathered across refills and
// statuses, drains of unfinished responses, and what SetBufferSize changes.
#include <climits>

#include "tests/acceptance/client.h"

namespace qf::acceptance {
namespace {

// After this status a response counts as unfinished: ReadString reads on, and a later drain keeps
// asking until another status comes.
constexpr LONG kMore = QF_STATUS_MAX_COUNT_READ;
constexpr LONG kTermChar = QF_STATUS_TERMINATION_CHAR;

class Buffering : public Attached {
  protected:
    // The calls a run of sends must make: each piece without END between a get
    // and two puts of SendEndEnabled, the message end alone.
    static std::vector<Op> Handshakes(const Sends& sends) {
        // Two sends, the first without END, give GetSendEnd, PutSendEnd, Write, PutSendEnd, Write.
        // This holds only for a resource whose END was on beforehand, since one with END off gets
        // no puts; that test spells out its order by hand.
        std::vector<Op> order;
        for (const auto& [bytes, end] : sends) {
            if (end) {
                order.push_back(Op::Write);
            } else {
                order.insert(order.end(),
                             {Op::GetSendEnd, Op::PutSendEnd, Op::Write, Op::PutSendEnd});
            }
        }
        return order;
    }
};

// One case: the writes are made in order against a write area of `area` characters. The newline
// that ends a message is listed in `sent` but not in `writes`, unless the text already ends in
// one.
struct Piecewise {
    LONG area;
    std::vector<std::pair<std::string, VARIANT_BOOL>> writes;
    Sends sent;        // by the writes
    std::string rest;  // pending after them
};

// The newline may go beyond the area: ten characters in an area of 10 leave as one piece of eleven
// bytes. Text that already ends in a newline gets no second one, so twenty characters plus "\n"
// make two full pieces and a last piece holding just the newline.
TEST_F(Buffering, WritesLeaveInPiecesOfTheAreaAndTheMessageEndTakesTheRest) {
    const std::string ten = "0123456789", twenty = ten + "abcdefghij";
    const std::vector<Piecewise> cases = {
        {10, {{ten, VARIANT_TRUE}}, {{ten + "\n", true}}, ""},
        {10, {{twenty, VARIANT_TRUE}}, {{ten, false}, {"abcdefghij\n", true}}, ""},
        {10,
         {{twenty + "xyzuv", VARIANT_TRUE}},
         {{ten, false}, {"abcdefghij", false}, {"xyzuv\n", true}},
         ""},
        {10, {{ten + "abcdefghi\n", VARIANT_TRUE}}, {{ten, false}, {"abcdefghi\n", true}}, ""},
        {10,
         {{twenty + "\n", VARIANT_TRUE}},
         {{ten, false}, {"abcdefghij", false}, {"\n", true}},
         ""},
        // A full area stays until a byte follows it.
        {10, {{twenty, VARIANT_FALSE}}, {{ten, false}}, "abcdefghij"},
        {10, {{twenty + "x", VARIANT_FALSE}}, {{ten, false}, {"abcdefghij", false}}, "x"},
        {1, {{"abc", VARIANT_TRUE}}, {{"a", false}, {"b", false}, {"c\n", true}}, ""},
        // Pieces span the writes of one message.
        {10,
         {{"abcde", VARIANT_FALSE}, {"fghijklmnopqrst", VARIANT_FALSE}, {"u", VARIANT_TRUE}},
         {{"abcdefghij", false}, {"klmnopqrst", false}, {"u\n", true}},
         ""},
        {3, {{"abc", VARIANT_FALSE}, {"", VARIANT_TRUE}}, {{"abc\n", true}}, ""},
        {1000, {{Letters(1000), VARIANT_TRUE}}, {{Letters(1000) + "\n", true}}, ""},
        {1000,
         {{Letters(2001), VARIANT_FALSE}},
         {{Letters(1000), false}, {Letters(2000).substr(1000), false}},
         Letters(2001).substr(2000)},
    };
    for (const Piecewise& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "area " << c.area << ", first write of " << c.writes.front().first.size());
        ASSERT_EQ(io->SetBufferSize(0x20, c.area), S_OK);
        // Drops whatever the resize recorded, so that the order checked below holds only the calls
        // of this case's writes.
        resource->ClearCalls();
        for (const auto& [text, end] : c.writes) EXPECT_EQ(WriteString(text, end), S_OK);
        // The order has to be checked before Sent(), which clears the record. Pending() comes last
        // because it flushes the remainder, which also leaves the write area empty for the next
        // case.
        EXPECT_EQ(resource->Order(), Handshakes(c.sent));
        EXPECT_EQ(Sent(), c.sent);
        EXPECT_EQ(resource->SendEnd(), VARIANT_TRUE);
        EXPECT_EQ(Pending(), c.rest);
    }
}

// Numbers, lists and blocks pass through the same write area as strings, so a piece boundary may
// fall inside a number, a separator or a block header.
TEST_F(Buffering, TypedWritesLeaveInTheSamePieces) {
    ASSERT_EQ(io->SetBufferSize(0x20, 4), S_OK);
    resource->ClearCalls();
    EXPECT_EQ(io->WriteNumber(R8(1234567890123456.0), NumberType_R8, VARIANT_TRUE), S_OK);
    // The number is formatted as 1.23456789012346e+015, 21 characters. In areas of 4 that makes
    // five full pieces, and the final "5" leaves with the newline.
    EXPECT_EQ(Sent(), (Sends{{"1.23", false},
                             {"4567", false},
                             {"8901", false},
                             {"2346", false},
                             {"e+01", false},
                             {"5\n", true}}));

    ASSERT_EQ(io->SetBufferSize(0x20, 3), S_OK);
    resource->ClearCalls();
    unique_variant list = ArrayOf<double>(VT_R8, {1.5, 2, -3});
    unique_bstr comma = Bstr(",");
    EXPECT_EQ(io->WriteList(&list, NumberType_R8, comma.get(), VARIANT_TRUE), S_OK);
    EXPECT_EQ(Sent(), (Sends{{"1.5", false}, {",2,", false}, {"-3\n", true}}));

    // 12 I2 elements: «#224» and 24 bytes in areas of 5, the last of them 0x0A,
    // so the message end adds nothing.
    ASSERT_EQ(io->SetBufferSize(0x20, 5), S_OK);
    resource->ClearCalls();
    // Each element goes out high byte first, so 0x0102 becomes the bytes 1, 2 and the last element
    // 0x0B0A ends the block with 0x0A. Header and data are 4 + 24 = 28 bytes: five pieces of 5 and
    // a last one of 3.
    std::vector<SHORT> values(12, 0x0102);
    values.back() = 0x0B0A;
    unique_bstr none;
    EXPECT_EQ(io->WriteIEEEBlock(none.get(), ArrayOf<SHORT>(VT_I2, values), VARIANT_TRUE), S_OK);
    std::string block = "#224";
    for (std::size_t i = 0; i < 11; ++i) block += Bytes({1, 2});
    block += Bytes({0x0B, 0x0A});
    EXPECT_EQ(Sent(), (Sends{{block.substr(0, 5), false},
                             {block.substr(5, 5), false},
                             {block.substr(10, 5), false},
                             {block.substr(15, 5), false},
                             {block.substr(20, 5), false},
                             {block.substr(25), true}}));
}

// SendEndEnabled is read before each full piece, but with END already off there is nothing to
// switch or restore, so no put follows. The message end is written without asking, and it too goes
// out with END off.
TEST_F(Buffering, AResourceWithEndOffIsAskedButNeverSwitched) {
    resource->SetSendEnd(VARIANT_FALSE);
    ASSERT_EQ(io->SetBufferSize(0x20, 2), S_OK);
    resource->ClearCalls();
    EXPECT_EQ(WriteString("abcde", VARIANT_TRUE), S_OK);
    EXPECT_EQ(resource->Order(),
              (std::vector<Op>{Op::GetSendEnd, Op::Write, Op::GetSendEnd, Op::Write, Op::Write}));
    EXPECT_EQ(Sent(), (Sends{{"ab", false}, {"cd", false}, {"e\n", false}}));
    EXPECT_EQ(resource->SendEnd(), VARIANT_FALSE);
}

// With nothing pending, a flush that asks for END fails with E_FAIL while one without END
// succeeds, and neither reaches the resource. Resizing either area or attaching the same resource
// again is just as silent.
TEST_F(Buffering, NothingPendingMeansNoResourceCall) {
    resource->ClearCalls();
    EXPECT_EQ(io->FlushWrite(VARIANT_FALSE), S_OK);
    EXPECT_EQ(io->FlushWrite(VARIANT_TRUE), E_FAIL);
    EXPECT_EQ(io->SetBufferSize(0x20, 1000), S_OK);
    EXPECT_EQ(io->FlushRead(), S_OK);
    EXPECT_EQ(io->SetBufferSize(0x10, 1000), S_OK);
    EXPECT_EQ(io->putref_IO(resource.get()), S_OK);
    EXPECT_TRUE(resource->Calls().empty());
}

TEST_F(Buffering, ReadingDoesNotSendPendingOutput) {
    ASSERT_EQ(WriteString("VOLT?", VARIANT_FALSE), S_OK);
    resource->QueueReply("1.5\n");
    resource->ClearCalls();
    EXPECT_EQ(ReadOk(), "1.5\n");
    EXPECT_EQ(io->FlushRead(), S_OK);
    EXPECT_TRUE(resource->CallsOf(Op::Write).empty());
    EXPECT_EQ(Pending(), "VOLT?");
}

// Each reply answers one Read, while a response may gather several replies, so the two lists can
// differ in length.
struct Chunked {
    const char* name;
    std::vector<Reply> replies;
    std::vector<std::string> responses;  // one ReadString each
};

// An empty read ends the call even when its status says more is to come: "ab", then nothing,
// returns "ab" and leaves "cd" for the next call. Status values other than END and the termination
// character do not end a response.
TEST_F(Buffering, ReadStringEndsWhereTheStatusOrAnEmptyReadSays) {
    const std::vector<Chunked> cases = {
        {"termination character",
         {{"ab", kMore}, {"cd", kTermChar}, {"ef", kTermChar}},
         {"abcd", "ef"}},
        {"other statuses go on",
         {{"ab", 0x3FFF0085}, {"cd", 1}, {"ef", QF_STATUS_END}},
         {"abcdef"}},
        {"empty read ends the call",
         {{"ab", kMore}, {"", kMore}, {"cd", QF_STATUS_END}},
         {"ab", "cd"}},
        {"empty response", {{"", QF_STATUS_END}, {"x", QF_STATUS_END}}, {"", "x"}},
        {"NULs are characters",
         {{std::string("a\0b", 3), QF_STATUS_END}},
         {std::string("a\0b", 3)}},
        {"one response a call", {{"1\n", QF_STATUS_END}, {"2\n", QF_STATUS_END}}, {"1\n", "2\n"}},
    };
    for (const Chunked& c : cases) {
        SCOPED_TRACE(c.name);
        resource->QueueReplies(c.replies);
        resource->ClearCalls();
        for (const std::string& response : c.responses) EXPECT_EQ(ReadOk(), response);
        // As many Reads as replies shows that no call reads on after its response has ended.
        EXPECT_EQ(resource->CallsOf(Op::Read).size(), c.replies.size());
        // Every Read is followed by LastStatus.
        const std::vector<Op> order = resource->Order();
        for (std::size_t i = 0; i < order.size(); i += 2) {
            EXPECT_EQ(order[i], Op::Read);
            // The placeholder stands in when the record has an odd length, so a missing LastStatus
            // fails the check instead of indexing past the end.
            EXPECT_EQ(i + 1 < order.size() ? order[i + 1] : Op::Placeholder, Op::LastStatus);
        }
    }
}

TEST_F(Buffering, ReadsAskForTheReadAreaAndAreNotTrustedBeyondIt) {
    ASSERT_EQ(io->SetBufferSize(0x10, 3), S_OK);
    resource->SetPendingResponse("0123456789\n");
    resource->ClearCalls();
    EXPECT_EQ(ReadOk(), "0123456789\n");
    for (const Call& read : resource->CallsOf(Op::Read)) EXPECT_EQ(read.count, 3);
    // Eleven characters in areas of 3 take reads of 3, 3, 3 and 2.
    EXPECT_EQ(resource->CallsOf(Op::Read).size(), 4u);
    // A resource that hands over more than was asked must not overrun the area.
    resource->QueueReply(Letters(50) + "\n");
    std::string text;
    // Neither the result nor the text is checked here; the test asks only that the call returns
    // and that the object still accepts FlushRead.
    ReadString(text);
    EXPECT_EQ(io->FlushRead(), S_OK);
}

// All four calls must first get rid of a response whose last status promised more. They do it with
// ReadAsString in requests of 1000, whatever the size of the read area.
TEST_F(Buffering, UnfinishedResponsesAreDrainedInThousandsUntilTheStatusStops) {
    struct Drain {
        const char* name;
        std::function<HRESULT()> call;
    };
    const std::vector<Drain> drains = {
        {"FlushRead", [&] { return io->FlushRead(); }},
        {"read resize", [&] { return io->SetBufferSize(0x10, 2); }},
        {"both resized", [&] { return io->SetBufferSize(0x30, 2); }},
        {"reattach", [&] { return io->putref_IO(resource.get()); }},
    };
    for (const Drain& d : drains) {
        SCOPED_TRACE(d.name);
        // The empty read makes ReadString return "ab" while the last status is still kMore, which
        // leaves the object with an unfinished response.
        resource->QueueReplies({{"ab", kMore}, {"", kMore}});
        EXPECT_EQ(ReadOk(), "ab");
        // The drain asks again after kMore and stops at 0x3FFF0085, a status that ReadString would
        // read past. Stopping there keeps "unread\n" for the next ReadString.
        resource->QueueReplies({{"cd", kMore}, {"ef", 0x3FFF0085}});
        resource->SetPendingResponse("unread\n");
        resource->ClearCalls();
        EXPECT_EQ(d.call(), S_OK);
        EXPECT_EQ(resource->Order(), (std::vector<Op>{Op::ReadAsString, Op::LastStatus,
                                                      Op::ReadAsString, Op::LastStatus}));
        for (const Call& c : resource->CallsOf(Op::ReadAsString)) EXPECT_EQ(c.count, 1000);
        // The next response is read whole.
        EXPECT_EQ(ReadOk(), "unread\n");
        EXPECT_EQ(io->FlushRead(), S_OK);
    }
}

TEST_F(Buffering, ACompleteResponseIsDroppedWithoutTheDevice) {
    resource->QueueReply("1,2,3\n");
    resource->ClearCalls();
    // Nothing read of it yet: nothing was fetched, so nothing is dropped.
    EXPECT_EQ(io->FlushRead(), S_OK);
    EXPECT_TRUE(resource->Calls().empty());
    EXPECT_EQ(ReadOk(), "1,2,3\n");
    // The response ended with its Read, so this flush asks the device for nothing and the record
    // still holds just the one Read and its LastStatus.
    EXPECT_EQ(io->FlushRead(), S_OK);
    EXPECT_EQ(resource->Order(), (std::vector<Op>{Op::Read, Op::LastStatus}));
}

struct Mask {
    LONG mask;
    bool read, write;
};

// Other bits are ignored as long as one of the two is set: 0x6F lacks 0x10 and resizes only the
// write area. A mask with neither bit, such as 0x40 or 0xFFFFFFCF, is refused.
TEST_F(Buffering, SetBufferSizeTakesBit10ForReadingAndBit20ForWriting) {
    const std::vector<Mask> masks = {
        {0x10, true, false},     {0x20, false, true},
        {0x30, true, true},      {0x11, true, false},
        {0x6F, false, true},     {0x7F, true, true},
        {-1, true, true},        {0x0F, false, false},
        {0x40, false, false},    {static_cast<LONG>(0xFFFFFFCF), false, false},
        {INT_MIN, false, false},
    };
    for (const Mask& m : masks) {
        SCOPED_TRACE(m.mask);
        ASSERT_EQ(io->putref_IO(resource.get()), S_OK);  // areas of 1000 again
        ASSERT_EQ(WriteString("abc", VARIANT_FALSE), S_OK);
        resource->ClearCalls();
        EXPECT_EQ(io->SetBufferSize(m.mask, 2), m.read || m.write ? S_OK : E_INVALIDARG);
        // A resize of the write area sends what is pending; a refusal changes
        // nothing at all.
        EXPECT_EQ(Sent(), (m.write ? Sends{{"abc", false}} : Sends{}));
        // With a write area of 2, "wx" leaves when "y" arrives and "yz" stays. With the area still
        // at 1000, the text joins the "abc" that was never sent.
        ASSERT_EQ(WriteString("wxyz", VARIANT_FALSE), S_OK);
        EXPECT_EQ(Sent().size(), m.write ? 1u : 0u);
        EXPECT_EQ(Pending(), m.write ? "yz" : "abcwxyz");
        resource->SetPendingResponse("12345\n");
        EXPECT_EQ(ReadOk(), "12345\n");
        // Pending() cleared the record, so this counts only the Reads of this response: six
        // characters take three Reads in an area of 2, and one in an area of 1000.
        EXPECT_EQ(resource->CallsOf(Op::Read).size(), m.read ? 3u : 1u);
    }
}

// A refused size neither sends the pending "ab" nor alters the area. The later "cdef" therefore
// completes a piece of four, "abcd", and leaves "ef" waiting.
TEST_F(Buffering, RefusedSizesChangeNothing) {
    ASSERT_EQ(io->SetBufferSize(0x30, 4), S_OK);
    ASSERT_EQ(WriteString("ab", VARIANT_FALSE), S_OK);
    for (LONG size : {0, -1, INT_MIN}) {
        resource->ClearCalls();
        EXPECT_EQ(io->SetBufferSize(0x30, size), E_INVALIDARG);
        EXPECT_TRUE(resource->Calls().empty());
    }
    ASSERT_EQ(WriteString("cdef", VARIANT_FALSE), S_OK);
    EXPECT_EQ(Sent(), (Sends{{"abcd", false}}));
    EXPECT_EQ(Pending(), "ef");
}

}  // namespace
}  // namespace qf::acceptance

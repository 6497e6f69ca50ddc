// WriteString, ReadString, FlushWrite and FlushRead on an attached object.
#include "tests/component/fixture.h"

namespace qf::test {
namespace {

using WriteReadTest = AttachedTest;

TEST_F(WriteReadTest, QueryGoesOutInOneWriteWithTheLineFeedAndEndLeftToTheResource) {
    EXPECT_EQ(Write("*IDN?", true), S_OK);
    // A single entry also shows that the resource's END setting was not touched on the way.
    EXPECT_EQ(resource->Order(), std::vector<Op>{Op::Write});
    const Call write = resource->Calls()[0];
    EXPECT_EQ(write.bytes, "*IDN?\n");
    // Five characters and the added line feed.
    EXPECT_EQ(write.count, 6);
    EXPECT_EQ(write.end, VARIANT_TRUE);
}

TEST_F(WriteReadTest, EndFollowsTheResourceSettingWhenItIsOff) {
    resource->SetSendEnd(VARIANT_FALSE);
    EXPECT_EQ(Write("MEAS?", true), S_OK);
    EXPECT_EQ(resource->Order(), std::vector<Op>{Op::Write});
    EXPECT_EQ(resource->Calls()[0].end, VARIANT_FALSE);
}

TEST_F(WriteReadTest, WriteWithoutEndStaysPendingUntilFlushedWithoutEnd) {
    EXPECT_EQ(Write("ABC", false), S_OK);
    EXPECT_TRUE(resource->Calls().empty());
    // The resource's setting is on, yet this write must go out without END. The flush therefore
    // switches the setting off for the write and puts it back, as the last check shows. No line
    // feed is added either.
    EXPECT_EQ(io->FlushWrite(VARIANT_FALSE), S_OK);
    ASSERT_EQ(resource->Writes(), std::vector<std::string>{"ABC"});
    EXPECT_EQ(resource->CallsOf(Op::Write)[0].end, VARIANT_FALSE);
    EXPECT_EQ(resource->SendEnd(), VARIANT_TRUE);
}

TEST_F(WriteReadTest, PiecesOfOneMessageJoinBeforeTheEnd) {
    EXPECT_EQ(Write("VOLT ", false), S_OK);
    EXPECT_EQ(Write("1.5", false), S_OK);
    // END given by the flush completes the message just as the end flag of WriteString does, line
    // feed included.
    EXPECT_EQ(io->FlushWrite(VARIANT_TRUE), S_OK);
    EXPECT_EQ(resource->Writes(), std::vector<std::string>{"VOLT 1.5\n"});
}

TEST_F(WriteReadTest, MessageEndingInALineFeedGetsNoSecondOne) {
    // The line feed is added only when the last byte is not one already.
    EXPECT_EQ(Write("*RST\n", true), S_OK);
    EXPECT_EQ(resource->Writes(), std::vector<std::string>{"*RST\n"});
}

TEST_F(WriteReadTest, EndOnAnEmptyBufferFailsWithMessage115) {
    const std::string text = "An attempt was made to send an END signal on an empty buffer.";
    // The check comes before the line feed is added; otherwise an empty string would go out as a
    // lone line feed.
    EXPECT_EQ(Write("", true), E_FAIL);
    ExpectComponentError(TakeThreadError(), text, 1033);
    EXPECT_EQ(io->FlushWrite(VARIANT_TRUE), E_FAIL);
    ExpectComponentError(TakeThreadError(), text, 1033);
    EXPECT_TRUE(resource->Calls().empty());
    // Nothing pending and no END: nothing happens at all.
    EXPECT_EQ(io->FlushWrite(VARIANT_FALSE), S_OK);
    EXPECT_TRUE(resource->Calls().empty());
}

TEST_F(WriteReadTest, TextEndsAtItsFirstNulAndGoesOutInTheAnsiCodePage) {
    std::u16string text = u"caf\u00e9 \u20ac5";
    // Added as a single character, because appending from a literal would stop at the NUL.
    text.push_back(u'\0');
    text += u"hidden";
    // The explicit length keeps all 14 characters in the BSTR: seven before the NUL, the NUL
    // itself and six after it. Only the first seven are sent.
    unique_bstr data(SysAllocStringLen(Ole(text.data()), static_cast<UINT>(text.size())));
    EXPECT_EQ(io->WriteString(data.get(), VARIANT_TRUE), S_OK);
    // The literal is split after \x80 because the hex escape would otherwise take in the 5 as a
    // further digit.
    EXPECT_EQ(resource->Writes(), std::vector<std::string>{"caf\xe9 \x80"
                                                           "5\n"});
}

TEST_F(WriteReadTest, AnyNonZeroFlagCountsAsTrue) {
    unique_bstr data = Bstr("X");
    // VARIANT_TRUE is -1, so comparing the flag with it would miss both values used here.
    EXPECT_EQ(io->WriteString(data.get(), 1), S_OK);
    EXPECT_EQ(io->WriteString(data.get(), 0x100), S_OK);
    EXPECT_EQ(resource->Writes(), (std::vector<std::string>{"X\n", "X\n"}));
}

TEST_F(WriteReadTest, ReadStringReturnsOneWholeResponseAsDelivered) {
    resource->QueueReply("+1.00000E+00\n");
    resource->QueueReply("second\n");
    const std::string first = ReadOk();
    EXPECT_EQ(first, "+1.00000E+00\n");
    EXPECT_EQ(first.size(), 13u);
    EXPECT_EQ(ReadOk(), "second\n");
    // One read for each response: the first call does not go on into the second response.
    EXPECT_EQ(resource->CallsOf(Op::Read).size(), 2u);
}

TEST_F(WriteReadTest, ReadStringGathersEveryRefillOfAResponse) {
    ASSERT_EQ(io->SetBufferSize(QF_BUFFER_READ, 7), S_OK);
    const std::string response = Letters(100) + "\n";
    resource->SetPendingResponse(response);
    EXPECT_EQ(ReadOk(), response);
    // 101 bytes in refills of seven: fourteen full ones make 98, and a fifteenth brings the last
    // three. It still asks for seven.
    EXPECT_EQ(resource->CallsOf(Op::Read).size(), 15u);
    for (const Call& read : resource->CallsOf(Op::Read)) EXPECT_EQ(read.count, 7);
}

TEST_F(WriteReadTest, EmptyResponseGivesAnEmptyStringNotNull) {
    resource->QueueReply("");
    unique_bstr result;
    EXPECT_EQ(io->ReadString(result.put()), S_OK);
    // A null result is what a failed read leaves, so an empty response needs an allocated string
    // of length zero.
    ASSERT_NE(result.get(), nullptr);
    EXPECT_EQ(result.length(), 0u);
}

TEST_F(WriteReadTest, ResponseBytesBecomeCharactersNulsIncluded) {
    // The length is given because the string would otherwise end at the NUL.
    resource->QueueReply(std::string("A\0B\x80\xff", 5));
    unique_bstr result;
    EXPECT_EQ(io->ReadString(result.put()), S_OK);
    // Reading keeps a NUL and what follows it, unlike writing, which stops at the first one.
    ASSERT_EQ(result.length(), 5u);
    EXPECT_EQ(result.get()[0], u'A');
    EXPECT_EQ(result.get()[1], u'\0');
    EXPECT_EQ(result.get()[2], u'B');
    EXPECT_EQ(result.get()[3], u'\u20ac');
    EXPECT_EQ(result.get()[4], u'\u00ff');
}

TEST_F(WriteReadTest, DialogueQueryAndAnswer) {
    // The scripted query includes the line feed that END adds.
    resource->Dialogue({{"*IDN?\n", "ACME,Model 7,0,1.0\n"}});
    EXPECT_EQ(Write("*IDN?", true), S_OK);
    EXPECT_EQ(ReadOk(), "ACME,Model 7,0,1.0\n");
}

TEST_F(WriteReadTest, FlushReadDropsTheRestOfACompleteResponseWithoutDeviceAccess) {
    ASSERT_EQ(io->SetBufferSize(QF_BUFFER_READ, 4), S_OK);
    resource->QueueReply("ab", QF_STATUS_END);
    resource->QueueReply("next");
    // Nothing read yet: nothing to drop.
    EXPECT_EQ(io->FlushRead(), S_OK);
    EXPECT_TRUE(resource->Calls().empty());
    EXPECT_EQ(ReadOk(), "ab");
    // The response came with QF_STATUS_END, so the device holds nothing more of it. Draining
    // anyway would use up "next", which belongs to the following read.
    EXPECT_EQ(io->FlushRead(), S_OK);
    EXPECT_EQ(resource->CallsOf(Op::ReadAsString).size(), 0u);
    EXPECT_EQ(ReadOk(), "next");
}

TEST_F(WriteReadTest, FailedReadReturnsTheResourceErrorUnchangedAndLeavesTheResultNull) {
    ScriptedError scripted;
    scripted.description = u"VI_ERROR_TMO: Timeout expired before operation completed.";
    scripted.source = u"Instrument Resource";
    scripted.helpFile = u"/opt/instrument/help.chm";
    scripted.helpContext = 99;
    resource->FailNext(Op::Read, kTimeout, scripted);
    // A non-null value that points nowhere, so the null found afterwards must have been stored by
    // ReadString. It must not be freed or read.
    BSTR result = reinterpret_cast<BSTR>(0x1);
    EXPECT_EQ(io->ReadString(&result), kTimeout);
    EXPECT_EQ(result, nullptr);
    ExpectResourceError(TakeThreadError(), scripted);
    // The stream was cleared: the next read works.
    resource->QueueReply("late\n");
    EXPECT_EQ(ReadOk(), "late\n");
}

TEST_F(WriteReadTest, FailureAfterPartOfAResponseDropsWhatWasRead) {
    ASSERT_EQ(io->SetBufferSize(QF_BUFFER_READ, 4), S_OK);
    resource->QueueReply("abcd", QF_STATUS_MAX_COUNT_READ);
    // The last argument lets one read succeed first, so the failure hits the second refill, after
    // four bytes have arrived.
    resource->FailNext(Op::Read, kTimeout, ScriptedError{}, 1);
    std::string text = "poison";
    EXPECT_EQ(Read(text), kTimeout);
    // The caller gets no partial text: the four bytes already read are given up with the failure.
    EXPECT_EQ(text, "");
    ExpectResourceError(TakeThreadError(), ScriptedError{});
}

TEST_F(WriteReadTest, FailedWriteReturnsTheResourceErrorAndTheNextMessageGoesOut) {
    ScriptedError scripted;
    scripted.description = u"write refused";
    resource->FailNext(Op::Write, _HRESULT_TYPEDEF_(0xBFFF003E), scripted);
    EXPECT_EQ(Write("*TRG", true), _HRESULT_TYPEDEF_(0xBFFF003E));
    ExpectResourceError(TakeThreadError(), scripted);
    EXPECT_EQ(Write("*CLS", true), S_OK);
    // The refused write is recorded as well. The second entry holds only the new message, so the
    // refused text was not kept and sent again.
    EXPECT_EQ(resource->Writes(), (std::vector<std::string>{"*TRG\n", "*CLS\n"}));
}

TEST_F(WriteReadTest, FailedPieceOfALongMessageIsReportedAsTheResourceFailure) {
    // Without the check before the end, the emptied buffer would be reported
    // as an END on an empty buffer instead.
    ASSERT_EQ(io->SetBufferSize(QF_BUFFER_WRITE, 10), S_OK);
    resource->FailNext(Op::Write, kTimeout);
    // With a buffer of ten, the first piece leaves and fails while the text is still being
    // written, long before END.
    EXPECT_EQ(Write(Letters(25), true), kTimeout);
    ExpectResourceError(TakeThreadError(), ScriptedError{});
    // After the failed piece the rest of the message is not sent.
    EXPECT_EQ(resource->CallsOf(Op::Write).size(), 1u);
    // Pieces before the last go out with END off, so the setting has to be put back even when the
    // write fails.
    EXPECT_EQ(resource->SendEnd(), VARIANT_TRUE);
    EXPECT_EQ(Write("OK", true), S_OK);
    EXPECT_EQ(resource->Writes().back(), "OK\n");
}

TEST_F(WriteReadTest, FailedFlushWithoutEndReturnsTheResourceError) {
    EXPECT_EQ(Write("ABC", false), S_OK);
    // Flushing without END first turns the resource's setting off. Failing at that step means the
    // write is never made, which is why no write is recorded at the end.
    resource->FailNext(Op::PutSendEnd, kTimeout);
    EXPECT_EQ(io->FlushWrite(VARIANT_FALSE), kTimeout);
    ExpectResourceError(TakeThreadError(), ScriptedError{});
    // The pending output was dropped with the failure.
    EXPECT_EQ(io->FlushWrite(VARIANT_FALSE), S_OK);
    EXPECT_TRUE(resource->Writes().empty());
}

TEST_F(WriteReadTest, FlushReadAfterAFailedRefillHasNothingToDrain) {
    ASSERT_EQ(io->SetBufferSize(QF_BUFFER_READ, 4), S_OK);
    resource->QueueReply("abcd", QF_STATUS_MAX_COUNT_READ);
    resource->QueueReply("ef", QF_STATUS_END);
    // A response left half read by a failing read.
    resource->FailNext(Op::Read, kTimeout, ScriptedError{}, 1);
    std::string text;
    EXPECT_EQ(Read(text), kTimeout);
    TakeThreadError();
    // The failed refill left the buffer idle: the flush has nothing to drain.
    EXPECT_EQ(io->FlushRead(), S_OK);
    EXPECT_TRUE(resource->CallsOf(Op::ReadAsString).empty());
}

TEST_F(WriteReadTest, FlushReadDrainsAnUnfinishedResponseAndReportsItsFailure) {
    ASSERT_EQ(io->SetBufferSize(QF_BUFFER_READ, 4), S_OK);
    resource->QueueReply("abcd", QF_STATUS_MAX_COUNT_READ);
    resource->QueueReply("", QF_STATUS_MAX_COUNT_READ);  // an empty refill ends ReadString early
    std::string text;
    // The read succeeds although no END status has arrived, so the response counts as unfinished
    // and the flush has something to drain.
    EXPECT_EQ(Read(text), S_OK);
    EXPECT_EQ(text, "abcd");
    resource->QueueReply("efgh", QF_STATUS_MAX_COUNT_READ);
    // The first drain call succeeds and gets "efgh", again without END, so the flush must ask once
    // more. That second call fails, and its error is what FlushRead returns.
    resource->FailNext(Op::ReadAsString, kTimeout, ScriptedError{}, 1);
    EXPECT_EQ(io->FlushRead(), kTimeout);
    ExpectResourceError(TakeThreadError(), ScriptedError{});
    EXPECT_EQ(resource->CallsOf(Op::ReadAsString).size(), 2u);
}

TEST_F(WriteReadTest, ResourceFailureWithoutAnErrorObjectBecomesTheInternalError) {
    // With no error object to pass on, the resource's own code is not returned either:
    // E_ACCESSDENIED becomes E_UNEXPECTED with the component's own description.
    resource->FailNext(Op::Write, E_ACCESSDENIED, std::nullopt);
    EXPECT_EQ(Write("X", true), E_UNEXPECTED);
    ExpectComponentError(TakeThreadError(),
                         "An internal error occurred.  Please contact your I/O vendor.", 1011);
}

TEST_F(WriteReadTest, OlderErrorObjectIsNeverTakenForTheResourcesFailure) {
    // A failure whose error object the client did not collect...
    EXPECT_EQ(io->FlushWrite(VARIANT_TRUE), E_FAIL);
    // ...and a resource that fails without leaving one of its own.
    resource->FailNext(Op::Write, E_ACCESSDENIED, std::nullopt);
    // If the leftover object were taken as the resource's, this call would report the empty-buffer
    // message for a write that was refused.
    EXPECT_EQ(Write("X", true), E_UNEXPECTED);
    ExpectComponentError(TakeThreadError(),
                         "An internal error occurred.  Please contact your I/O vendor.", 1011);
}

TEST_F(WriteReadTest, CallsThatSucceedLeaveTheThreadsErrorObjectAlone) {
    resource->Dialogue({{"*IDN?\n", "ACME\n"}});
    // Set just before the calls, so finding it at the end shows that none of them cleared or
    // replaced it.
    SetMarkerError();
    EXPECT_EQ(Write("*IDN?", true), S_OK);
    EXPECT_EQ(ReadOk(), "ACME\n");
    EXPECT_EQ(io->FlushRead(), S_OK);
    EXPECT_EQ(TakeThreadError().description, kMarkerDescription);
}

TEST_F(WriteReadTest, ReadWithoutAnArrayIsABadArray) {
    Reply broken;
    broken.withoutArray = true;
    resource->QueueReply(broken);
    std::string text;
    EXPECT_EQ(Read(text), E_INVALIDARG);
    // The number 1011 is also that of the internal error, so the description and the HRESULT tell
    // the two apart.
    ExpectComponentError(TakeThreadError(), "Bad Array Argument", 1011);
}

}  // namespace
}  // namespace qf::test

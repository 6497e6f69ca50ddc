// The formatting streams: buffer failures as stream state, the end of a message, the
// input stream's sync, and the classic locale.
#include <gtest/gtest.h>

#include <locale>
#include <sstream>

#include "tests/support/comma_locale.h"
#include "tests/transport/buffer_fixture.h"
#include "transport/message_streams.h"

namespace qf::test {
namespace {

using qf::test::CommaLocale;
using qf::test::Op;
using qf::test::ScriptedResource;

using StreamsTest = qf::test::BufferFixture;

TEST_F(StreamsTest, DiscardFailureShowsAsBadbitWithTheResourceErrorStored) {
    resource->QueueReply("abcd", QF_STATUS_MAX_COUNT_READ);
    resource->FailNext(Op::ReadAsString, qf::test::kTimeout);
    MessageInputStream in(MakeBuffer(4));
    in.get();
    in.discard();
    EXPECT_TRUE(in.bad());
    ASSERT_NE(in.storedError(), nullptr);
    EXPECT_EQ(in.storedError()->hresult(), qf::test::kTimeout);
}

TEST_F(StreamsTest, InputSyncPassesTheDrainFailureOn) {
    resource->QueueReply("abcd", QF_STATUS_MAX_COUNT_READ);
    resource->FailNext(Op::ReadAsString, qf::test::kTimeout);
    MessageInputStream in(MakeBuffer(4));
    in.get();
    EXPECT_THROW(in.sync(), loc_com_error);
}

TEST_F(StreamsTest, EndOfMessageOnNothingPendingRaisesAndLeavesTheStateGood) {
    MessageOutputStream out(MakeBuffer());
    try {
        out.sendWithEnd();
        FAIL() << "no failure";
    } catch (const loc_com_error& e) {
        EXPECT_EQ(e.hresult(), E_FAIL);
    }
    EXPECT_TRUE(out.good());
    EXPECT_TRUE(resource->Calls().empty());
}

TEST_F(StreamsTest, WriteFailureSetsBadbitAndTheNextMessageWorksAfterClear) {
    resource->FailNext(Op::Write, qf::test::kTimeout);
    MessageOutputStream out(MakeBuffer(1000, 4));
    out.write("abcdef", 6);
    EXPECT_TRUE(out.bad());
    EXPECT_EQ(out.storedError()->hresult(), qf::test::kTimeout);
    out.clear();
    out.write("xy", 2);
    out.sendWithEnd();
    EXPECT_TRUE(out.good());
    EXPECT_EQ(resource->Writes().back(), "xy\n");
}

TEST_F(StreamsTest, ForwardingMembersNeverThrow) {
    resource->FailNext(Op::GetSendEnd, qf::test::kTimeout);
    MessageOutputStream out(MakeBuffer());
    out.write("abc", 3);
    out.sendWithoutEnd();
    EXPECT_TRUE(out.bad());
    out.clear();
    out.resize(20);
    EXPECT_TRUE(out.good());
    EXPECT_EQ(out.bufferSize(), 20);
}

TEST_F(StreamsTest, StreamsKeepTheClassicLocaleWhateverTheGlobalOne) {
    // A global locale with a decimal comma and digit grouping.
    const std::locale previous = std::locale::global(CommaLocale());
    {
        MessageOutputStream out(MakeBuffer());
        out << 1234567.5 << ' ' << 1234567;
        out.sendWithEnd();
        MessageInputStream in(MakeBuffer());
        EXPECT_EQ(in.getloc().name(), std::locale::classic().name());
        EXPECT_EQ(std::use_facet<std::numpunct<char>>(in.getloc()).decimal_point(), '.');
    }
    std::locale::global(previous);
    EXPECT_EQ(resource->Writes().back(), "1.23457e+06 1234567\n");
}

TEST_F(StreamsTest, StreamsStartWithTheStandardSettings) {
    MessageOutputStream out(MakeBuffer());
    MessageInputStream in(MakeBuffer());
    EXPECT_EQ(out.flags(), std::ios_base::skipws | std::ios_base::dec);
    EXPECT_EQ(out.precision(), 6);
    EXPECT_EQ(out.width(), 0);
    EXPECT_EQ(out.fill(), ' ');
    EXPECT_EQ(out.exceptions(), std::ios_base::goodbit);
    EXPECT_EQ(out.tie(), nullptr);
    EXPECT_EQ(in.flags(), std::ios_base::skipws | std::ios_base::dec);
    EXPECT_EQ(in.exceptions(), std::ios_base::goodbit);
    EXPECT_TRUE(in.good());
}

}  // namespace
}  // namespace qf::test

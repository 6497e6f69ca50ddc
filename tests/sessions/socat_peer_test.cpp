// The raw socket session against socat, a peer we did not write, through the
// component: echoes of text and of blocks with termination characters in
// their data, read boundaries, and a peer that leaves mid-response.
#include <gtest/gtest.h>

#include "tests/sessions/socat_peer.h"

namespace qf::sessions_test {
namespace {

using acceptance::Bstr;
using acceptance::Narrow;

class SocatThroughComponent : public ::testing::Test {
  protected:
    void attach(const SocatPeer& peer, const char* options = nullptr) {
        Opened o = peer.connect(options);
        ASSERT_EQ(o.hr, S_OK) << o.error;
        session = o.session;
        ASSERT_TRUE(io);
        ASSERT_EQ(io->putref_IO(session.get()), S_OK);
    }
    HRESULT writeText(const std::string& text, VARIANT_BOOL end = VARIANT_TRUE) {
        unique_bstr data = Bstr(text);
        return io->WriteString(data.get(), end);
    }
    std::string readText() {
        unique_bstr reply;
        EXPECT_EQ(io->ReadString(reply.put()), S_OK) << TakeThreadError().description;
        return Narrow(reply.get());
    }

    com_ptr<MessageResource> session;
    com_ptr<FormattedIO> io = acceptance::Create();
};

TEST_F(SocatThroughComponent, TextAndListsComeBackFromAnEcho) {
    SocatPeer peer("cat");
    attach(peer);
    ASSERT_EQ(writeText("*IDN?"), S_OK);
    EXPECT_EQ(readText(), "*IDN?\n");
    // A message longer than the write area leaves in pieces; the termination
    // character comes only at its end.
    ASSERT_EQ(io->SetBufferSize(QF_BUFFER_WRITE, 16), S_OK);
    const std::string longer(100, 'x');
    ASSERT_EQ(writeText(longer), S_OK);
    EXPECT_EQ(readText(), longer + "\n");
    unique_variant list = acceptance::ArrayOf<double>(VT_R8, {1.5, -2.25, 1e-7});
    unique_bstr comma = Bstr(",");
    ASSERT_EQ(io->WriteList(list.get(), NumberType_R8, comma.get(), VARIANT_TRUE), S_OK);
    unique_variant back;
    ASSERT_EQ(io->ReadList(NumberType_R8, nullptr, back.get()), S_OK);
    ASSERT_EQ(back.vt, VT_ARRAY | VT_R8);
    const double* values = static_cast<const double*>(back.parray->pvData);
    EXPECT_EQ(values[0], 1.5);
    EXPECT_EQ(values[1], -2.25);
    EXPECT_EQ(values[2], 1e-7);
}

TEST_F(SocatThroughComponent, ABlockFullOfLineFeedsComesBackWhole) {
    SocatPeer peer("cat");
    attach(peer);
    // Every double below has 0x0A bytes in it: the reads end on them, inside the data.
    std::vector<double> values;
    for (int i = 0; i < 300; ++i)
        values.push_back(std::bit_cast<double>(0x0A0A0A0A0A0A0A0Aull + i));
    unique_variant block = acceptance::ArrayOf<double>(VT_R8, values);
    unique_bstr command = Bstr("");
    ASSERT_EQ(io->WriteIEEEBlock(command.get(), block, VARIANT_TRUE), S_OK);
    unique_variant back;
    ASSERT_EQ(io->ReadIEEEBlock(NumberType_R8, VARIANT_TRUE, VARIANT_TRUE, back.get()), S_OK)
        << TakeThreadError().description;
    ASSERT_EQ(back.vt, VT_ARRAY | VT_R8);
    EXPECT_EQ(std::memcmp(back.parray->pvData, values.data(), values.size() * 8), 0);
    ASSERT_EQ(writeText("after"), S_OK);
    EXPECT_EQ(readText(), "after\n");
}

TEST_F(SocatThroughComponent, AResponseExactlyTheReadSize) {
    TempFile reply("1234567\n12345678\n");
    SocatPeer peer("cat " + reply.path() + " -");
    attach(peer);
    EXPECT_EQ(readOnce(session.get(), 8), ok("1234567\n", QF_STATUS_TERMINATION_CHAR));
    EXPECT_EQ(readOnce(session.get(), 8), ok("12345678", QF_STATUS_MAX_COUNT_READ));
    EXPECT_EQ(readOnce(session.get(), 8), ok("\n", QF_STATUS_TERMINATION_CHAR));
}

struct Departure {
    const char* name;
    std::string sent;  // then the peer closes
    NumberType type;   // what is read: a block of it, or text for BSTR
    HRESULT hr;
    std::string error;  // after the address; the whole text when the address is not in it
};

TEST_F(SocatThroughComponent, APeerLeavingMidResponseOrMidBlockIsAClosedConnection) {
    const Departure cases[] = {
        {"mid-response", "1.5,2.5,", NumberType_BSTR, QF_E_SESSION_CLOSED,
         ": the instrument closed the connection while a reply was awaited"},
        // Inside block data the component reports the block as unreadable,
        // whatever the resource's failure was.
        {"mid-block", "#216abc\ndef", NumberType_UI1, _HRESULT_TYPEDEF_(0x80040041),
         "The Binary Block could not be parsed."},
    };
    for (const Departure& c : cases) {
        SCOPED_TRACE(c.name);
        TempFile reply(c.sent);
        SocatPeer peer("cat " + reply.path());
        attach(peer);
        unique_variant result;
        unique_bstr text;
        const HRESULT hr =
            c.type == NumberType_BSTR
                ? io->ReadString(text.put())
                : io->ReadIEEEBlock(c.type, VARIANT_TRUE, VARIANT_TRUE, result.get());
        EXPECT_EQ(hr, c.hr);
        EXPECT_EQ(TakeThreadError().description,
                  c.error.front() == ':' ? peer.address() + c.error : c.error);
        EXPECT_EQ(readOnce(session.get(), 10).hr, QF_E_SESSION_CLOSED);
        // A new session on a new peer works.
        SocatPeer next("cat");
        attach(next);
        ASSERT_EQ(writeText("again"), S_OK);
        EXPECT_EQ(readText(), "again\n");
    }
}

}  // namespace
}  // namespace qf::sessions_test

// What reaches the wire when the component writes through a raw socket
// session: a message longer than the write area leaves in pieces switched to
// no END, and only the message end carries the termination character.
#include <gtest/gtest.h>

#include "tests/sessions/session_calls.h"
#include "tests/support/loopback_peer.h"

namespace qf::sessions_test {
namespace {

using acceptance::Bstr;

struct PiecesCase {
    const char* name;
    const char* options;
    LONG writeArea;
    std::vector<std::pair<std::string, bool>> writes;  // WriteString text and flushAndEnd
    bool flushWithoutEnd;                              // then FlushWrite(false)
    std::string onTheWire;
};

TEST(WritePieces, OnlyTheMessageEndCarriesTheTerminationCharacter) {
    const std::string x40(40, 'x');
    const PiecesCase cases[] = {
        {"one short message", nullptr, 1000, {{"*IDN?", true}}, false, "*IDN?\n"},
        {"a message of three areas and a bit", nullptr, 16, {{x40, true}}, false, x40 + "\n"},
        {"a message exactly one area",
         nullptr,
         16,
         {{std::string(16, 'y'), true}},
         false,
         std::string(16, 'y') + "\n"},
        {"pending text flushed without END",
         nullptr,
         1000,
         {{"VOLT ", false}, {"1.5", false}},
         true,
         "VOLT 1.5"},
        {"END off on the session: the component's line feed only",
         "send-end=0",
         16,
         {{x40, true}},
         false,
         x40 + "\n"},
        {"a termination character of our own after the line feed",
         "termchar=13",
         16,
         {{x40, true}},
         false,
         x40 + "\n\r"},
    };
    for (const PiecesCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string received;
        VARIANT_BOOL endAfter = VARIANT_FALSE;
        {
            test::LoopbackPeer peer(
                [&](int fd) { received = test::receiveUntil(fd, "never", 500); });
            Opened o = tryOpen(peer.address(), c.options);
            ASSERT_EQ(o.hr, S_OK) << o.error;
            VARIANT_BOOL endBefore = VARIANT_FALSE;
            o.session->get_SendEndEnabled(&endBefore);
            com_ptr<FormattedIO> io = acceptance::Create();
            ASSERT_EQ(io->putref_IO(o.session.get()), S_OK);
            ASSERT_EQ(io->SetBufferSize(QF_BUFFER_WRITE, c.writeArea), S_OK);
            for (const auto& [text, end] : c.writes) {
                unique_bstr data = Bstr(text);
                ASSERT_EQ(io->WriteString(data.get(), end ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
            }
            if (c.flushWithoutEnd) {
                ASSERT_EQ(io->FlushWrite(VARIANT_FALSE), S_OK);
            }
            o.session->get_SendEndEnabled(&endAfter);
            EXPECT_EQ(endAfter, endBefore);  // the pieces put it back as they found it
        }
        EXPECT_EQ(received, c.onTheWire);
    }
}

}  // namespace
}  // namespace qf::sessions_test

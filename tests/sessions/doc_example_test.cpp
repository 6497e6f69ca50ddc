// The example of docs/sessions.md, as it stands on the page.
#include <gtest/gtest.h>

#include "quillform/sessions.h"
#include "tests/acceptance/client.h"

namespace {

// ---- docs/sessions.md --------------------------------------------------------

// The identity of the simulated instrument through the component.
std::string simulatedIdentity(FormattedIO* io) {
    qf::com_ptr<MessageResource> session = qf::openSession("sim:", "timeout=1000");
    if (FAILED(io->putref_IO(session.get()))) return {};
    qf::unique_bstr query(SysAllocString(u"*IDN?")), reply;
    if (FAILED(io->WriteString(query.get(), VARIANT_TRUE)) || FAILED(io->ReadString(reply.put())))
        return {};
    return std::string(reply.get(), reply.get() + reply.length());
}

// -------------------------------------------------------------------------------

TEST(SessionsDoc, TheExampleReadsTheIdentity) {
    qf::com_ptr<FormattedIO> io = qf::acceptance::Create();
    ASSERT_TRUE(io);
    EXPECT_EQ(simulatedIdentity(io.get()), "Quillform,Simulated Instrument,SIM0001,1.0\n");
}

}  // namespace

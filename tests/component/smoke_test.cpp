#include <gtest/gtest.h>

#include "support/com_client.h"
#include "support/scripted_resource.h"

using namespace qf::test;

TEST(Smoke, QueryAndResponse) {
    auto io = CreateFormattedIO();
    ASSERT_TRUE(io);
    auto r = ScriptedResource::Create();
    r->Dialogue({{"*IDN?\n", "ACME,1\n"}});
    ASSERT_EQ(io->putref_IO(r.get()), S_OK);
    auto q = Bstr("*IDN?");
    EXPECT_EQ(io->WriteString(q.get(), VARIANT_TRUE), S_OK);
    qf::unique_bstr resp;
    EXPECT_EQ(io->ReadString(resp.put()), S_OK);
    EXPECT_EQ(Narrow(resp.get()), "ACME,1\n");
    EXPECT_EQ(io->FlushWrite(VARIANT_TRUE), E_FAIL);
    auto e = TakeThreadError();
    EXPECT_EQ(e.description, "An attempt was made to send an END signal on an empty buffer.");
    EXPECT_EQ(e.source, "Quillform");
    EXPECT_EQ(e.helpContext, 1033u);
    std::printf("help: %s\n", e.helpFile.c_str());
}

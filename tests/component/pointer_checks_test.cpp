// Caller pointers into memory that cannot be read or written are refused with
// E_POINTER before anything else happens, and without an error object.
#include "tests/component/fixture.h"
#include "tests/support/guard_pages.h"

namespace qf::test {
namespace {

using PointerChecksTest = AttachedTest;

TEST_F(PointerChecksTest, UnusableMemoryIsRefusedBeforeAnyWork) {
    GuardPages pages;
    ASSERT_NE(pages.none, nullptr);
    ASSERT_NE(pages.readOnly, nullptr);
    SetMarkerError();
    EXPECT_EQ(io->get_IO(static_cast<MessageResource**>(pages.none)), E_POINTER);
    EXPECT_EQ(io->get_IO(static_cast<MessageResource**>(pages.readOnly)), E_POINTER);
    EXPECT_EQ(io->get_BigEndian(static_cast<VARIANT_BOOL*>(pages.readOnly)), E_POINTER);
    EXPECT_EQ(io->ReadString(static_cast<BSTR*>(pages.readOnly)), E_POINTER);
    EXPECT_EQ(io->WriteString(static_cast<BSTR>(pages.none), VARIANT_TRUE), E_POINTER);
    EXPECT_EQ(io->ReadNumber(NumberType_R8, VARIANT_TRUE, static_cast<VARIANT*>(pages.none)),
              E_POINTER);
    // The attached resource stays: an unreadable one is refused before it is taken.
    EXPECT_EQ(io->putref_IO(static_cast<MessageResource*>(pages.none)), E_POINTER);
    EXPECT_EQ(TakeThreadError().description, kMarkerDescription);
    EXPECT_TRUE(resource->Calls().empty());
    EXPECT_EQ(Write("still attached", true), S_OK);
}

}  // namespace
}  // namespace qf::test

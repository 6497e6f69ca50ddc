// A new object: its properties work, and every member that needs a resource
// refuses with message 112.
#include "tests/component/fixture.h"

namespace qf::test {
namespace {

TEST(Detached, NewObjectHasBigEndianTrueAndNoResource) {
    auto io = CreateFormattedIO();
    ASSERT_TRUE(io);
    VARIANT_BOOL big = 0;
    EXPECT_EQ(io->get_BigEndian(&big), S_OK);
    EXPECT_EQ(big, VARIANT_TRUE);
    MessageResource* held = reinterpret_cast<MessageResource*>(0x1234);
    EXPECT_EQ(io->get_IO(&held), S_OK);
    EXPECT_EQ(held, nullptr);
}

TEST(Detached, MembersThatNeedAResourceFailWithMessage112) {
    auto io = CreateFormattedIO();
    ASSERT_TRUE(io);
    unique_bstr text = Bstr("x");
    const struct {
        const char* member;
        std::function<HRESULT()> call;
    } members[] = {
        {"WriteString", [&] { return io->WriteString(text.get(), VARIANT_TRUE); }},
        {"WriteNumber",
         [&] {
             VARIANT v;
             v.vt = VT_I4;
             v.lVal = 1;
             return io->WriteNumber(v, NumberType_I4, VARIANT_TRUE);
         }},
        {"WriteList",
         [&] {
             unique_variant v;
             return io->WriteList(&v, NumberType_I4, text.get(), VARIANT_TRUE);
         }},
        {"WriteIEEEBlock",
         [&] {
             VARIANT v;
             v.vt = VT_EMPTY;
             return io->WriteIEEEBlock(text.get(), v, VARIANT_TRUE);
         }},
        {"ReadString",
         [&] {
             unique_bstr result;
             return io->ReadString(result.put());
         }},
        {"ReadNumber",
         [&] {
             unique_variant result;
             return io->ReadNumber(NumberType_R8, VARIANT_TRUE, &result);
         }},
        {"ReadList",
         [&] {
             unique_variant result;
             return io->ReadList(NumberType_R8, text.get(), &result);
         }},
        {"ReadIEEEBlock",
         [&] {
             unique_variant result;
             return io->ReadIEEEBlock(NumberType_UI1, VARIANT_TRUE, VARIANT_TRUE, &result);
         }},
        {"FlushWrite", [&] { return io->FlushWrite(VARIANT_TRUE); }},
        {"FlushRead", [&] { return io->FlushRead(); }},
        {"SetBufferSize", [&] { return io->SetBufferSize(QF_BUFFER_READ, 10); }},
    };
    for (const auto& m : members) {
        SCOPED_TRACE(m.member);
        TakeThreadError();
        EXPECT_EQ(m.call(), E_FAIL);
        ExpectComponentError(TakeThreadError(),
                             "No valid COM I/O resource available, set the IO property to a valid "
                             "COM I/O resource.",
                             1030);
    }
}

TEST(Detached, NullOutPointersAreRefusedWithoutAnErrorObject) {
    auto io = CreateFormattedIO();
    ASSERT_TRUE(io);
    SetMarkerError();
    EXPECT_EQ(io->get_IO(nullptr), E_POINTER);
    EXPECT_EQ(io->get_BigEndian(nullptr), E_POINTER);
    EXPECT_EQ(io->ReadString(nullptr), E_POINTER);
    EXPECT_EQ(io->WriteString(nullptr, VARIANT_TRUE), E_POINTER);
    EXPECT_EQ(io->ReadNumber(NumberType_R8, VARIANT_TRUE, nullptr), E_POINTER);
    EXPECT_EQ(TakeThreadError().description, kMarkerDescription);
}

TEST(Detached, OutStringIsNulledBeforeTheAttachmentCheck) {
    auto io = CreateFormattedIO();
    ASSERT_TRUE(io);
    BSTR result = reinterpret_cast<BSTR>(0x1);
    EXPECT_EQ(io->ReadString(&result), E_FAIL);
    EXPECT_EQ(result, nullptr);
    TakeThreadError();
}

TEST(Detached, ReadResultVariantIsInitialisedBeforeTheAttachmentCheck) {
    auto io = CreateFormattedIO();
    ASSERT_TRUE(io);
    VARIANT result;
    result.vt = VT_I4;
    result.lVal = 5;
    EXPECT_EQ(io->ReadNumber(NumberType_R8, VARIANT_TRUE, &result), E_FAIL);
    EXPECT_EQ(result.vt, VT_EMPTY);
}

TEST(Detached, ReservedMembersCheckOnlyTheirPointer) {
    auto io = CreateFormattedIO();
    ASSERT_TRUE(io);
    LONG slot = 0;
    EXPECT_EQ(io->Reserved1(nullptr), E_POINTER);
    EXPECT_EQ(io->Reserved1(&slot), E_NOTIMPL);
    EXPECT_EQ(io->Reserved2(7), E_NOTIMPL);
    EXPECT_EQ(io->Reserved3(nullptr), E_POINTER);
    EXPECT_EQ(io->Reserved3(&slot), E_NOTIMPL);
    EXPECT_EQ(io->Reserved4(7), E_NOTIMPL);
}

}  // namespace
}  // namespace qf::test

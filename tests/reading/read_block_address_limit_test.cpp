// A block header that announces more than the machine will reserve: under an
// address-space limit the result array grows with the data instead, so that
// a lying header followed by a time-out still fails as a broken block (105)
// and not as a lack of memory, and real blocks are still read. Each case runs
// in a child process, so that the limit binds nothing else.
#include <string>

#include "tests/reading/reading_fixture.h"
#include "tests/support/address_limit.h"

namespace qf::test {
namespace {

// Room left above what the process already maps: far less than the 1 GB a
// header may announce.
constexpr rlim_t kHeadroom = 256u << 20;

class ReadBlockAddressLimitTest : public ReadingTest {
  protected:
    void SetUp() override {
        if (kShadowSanitizer) GTEST_SKIP() << "the sanitizer's shadow memory needs the address space";
        ReadingTest::SetUp();
    }
};

// 999,999,999 bytes announced, a few sent (within the first reservation, and
// enough for the array to grow twice), then the resource times out.
TEST_F(ReadBlockAddressLimitTest, ALyingHeaderThenATimeoutFailsAsABrokenBlock) {
    for (std::size_t sent : {std::size_t{5000}, std::size_t{3'000'000}}) {
        ASSERT_EQ(AttachNewResource(), S_OK);
        Respond("#9999999999" + std::string(sent, 'x'), 1000, QF_STATUS_MAX_COUNT_READ);
        const int code = UnderAddressLimit(kHeadroom, [&] {
            const ReadResult r = Block(NumberType_UI1);
            if (r.hr != kParseFailure) return 1;
            if (r.error.helpContext != 1021) return 2;
            return r.vt == VT_EMPTY ? 0 : 3;
        });
        EXPECT_EQ(code, 0) << sent << " bytes sent";
    }
}

TEST_F(ReadBlockAddressLimitTest, ARealBlockIsStillRead) {
    const std::size_t bytes = 4u << 20;
    std::string data(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i) data[i] = static_cast<char>(i * 7 + 1);
    Respond("#7" + std::to_string(bytes) + data + "\n", 1000);
    const int code = UnderAddressLimit(kHeadroom, [&] {
        unique_variant value;
        if (io->ReadIEEEBlock(NumberType_UI1, VARIANT_TRUE, VARIANT_TRUE, value.get()) != S_OK)
            return 1;
        const SAFEARRAY* a = value.get()->parray;
        if (a->rgsabound[0].cElements != bytes) return 2;
        return data.compare(0, bytes, static_cast<const char*>(a->pvData), bytes) == 0 ? 0 : 3;
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace qf::test

// A block header that announces more than the machine will reserve: under an
// address-space limit the result array grows with the data instead, so that
// a lying header followed by a time-out still fails as a broken block (105)
// and not as a lack of memory, and real blocks are still read. Each case runs
// in a child process, so that the limit binds nothing else.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/reading/reading_fixture.h"

namespace qf::test {
namespace {

// The address and thread sanitizers' shadow memory needs the address space
// that these tests take away.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kShadowSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kShadowSanitizer = true;
#else
constexpr bool kShadowSanitizer = false;
#endif
#else
constexpr bool kShadowSanitizer = false;
#endif

// Room left above what the process already maps: far less than the 1 GB a
// header may announce.
constexpr rlim_t kHeadroom = 256u << 20;

// The exit code of body() run in a child process under the limit; 100 when
// the limit cannot be set, 200 + the signal when the child is killed.
template <class Body>
int UnderAddressLimit(Body&& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        long pages = 0;
        std::FILE* statm = std::fopen("/proc/self/statm", "r");
        if (!statm || std::fscanf(statm, "%ld", &pages) != 1) _exit(100);
        std::fclose(statm);
        const rlim_t mapped = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
        const rlimit limit{mapped + kHeadroom, mapped + kHeadroom};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(100);
        _exit(body());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
}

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
        const int code = UnderAddressLimit([&] {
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
    const int code = UnderAddressLimit([&] {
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

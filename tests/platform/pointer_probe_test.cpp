// IsBadReadPtr and IsBadWritePtr on memory of every access kind. Expected
// values follow the platform's answers in tests/data/oracle/platform_probe.txt,
// section "ptr".
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "quillform/win32.h"

namespace {

// Three pages: read-write, read-only, no access.
class Pages : public testing::Test {
  protected:
    // The fill has to come before the mprotect calls, as the second page cannot be written
    // afterwards. The third page is left unfilled; with a page of 4096 bytes it starts at offset
    // 8192.
    void SetUp() override {
        page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        void* p =
            mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(p, MAP_FAILED);
        base = static_cast<char*>(p);
        std::memset(base, 0x5A, 2 * page);
        ASSERT_EQ(mprotect(readOnly(), page, PROT_READ), 0);
        ASSERT_EQ(mprotect(noAccess(), page, PROT_NONE), 0);
    }
    void TearDown() override { munmap(base, 3 * page); }
    char* readWrite() const { return base; }
    char* readOnly() const { return base + page; }
    char* noAccess() const { return base + 2 * page; }

    std::size_t page = 0;
    char* base = nullptr;
};

TEST(PointerProbe, NullAndEmptyRanges) {
    char local[16] = {};
    EXPECT_FALSE(IsBadReadPtr(nullptr, 0));
    EXPECT_TRUE(IsBadReadPtr(nullptr, 1));
    EXPECT_FALSE(IsBadReadPtr(local, 0));
    EXPECT_FALSE(IsBadReadPtr(local, sizeof local));
    // Not null, but in the lowest page of the address space, where nothing is mapped. The probe
    // must therefore test the memory and not just compare with null.
    EXPECT_TRUE(IsBadReadPtr(reinterpret_cast<void*>(1), 1));
    EXPECT_FALSE(IsBadWritePtr(nullptr, 0));
    EXPECT_TRUE(IsBadWritePtr(nullptr, 1));
    EXPECT_FALSE(IsBadWritePtr(local, 0));
    EXPECT_FALSE(IsBadWritePtr(local, sizeof local));
    // A range that wraps around the address space.
    EXPECT_TRUE(IsBadReadPtr(local, ~UINT_PTR{0}));
}

TEST_F(Pages, EachKindOfPage) {
    EXPECT_FALSE(IsBadReadPtr(readWrite(), page));
    EXPECT_FALSE(IsBadWritePtr(readWrite(), page));
    EXPECT_FALSE(IsBadReadPtr(readOnly(), page));
    EXPECT_TRUE(IsBadWritePtr(readOnly(), 1));
    EXPECT_TRUE(IsBadReadPtr(noAccess(), 1));
    EXPECT_TRUE(IsBadWritePtr(noAccess(), 1));
    // An empty range is fine wherever it points.
    EXPECT_FALSE(IsBadReadPtr(noAccess(), 0));
    EXPECT_FALSE(IsBadWritePtr(readOnly(), 0));
}

TEST_F(Pages, RangesThatCrossIntoABadPage) {
    EXPECT_FALSE(IsBadReadPtr(readOnly() - 6, 6));
    // The length is page + 6: the last 6 bytes of the first page and the whole second one, ending
    // on the last readable byte. The next check starts 6 bytes before the closed page, so its
    // seventh byte is the first bad one.
    EXPECT_FALSE(IsBadReadPtr(readOnly() - 6, 7 + page - 1));
    EXPECT_TRUE(IsBadReadPtr(noAccess() - 6, 7));
    EXPECT_TRUE(IsBadWritePtr(readOnly() - 6, 7));
    EXPECT_FALSE(IsBadWritePtr(readOnly() - 6, 6));
    // Many pages in one range, the bad one last.
    EXPECT_FALSE(IsBadReadPtr(readWrite(), 2 * page));
    // One byte more than the two readable pages is enough to fail.
    EXPECT_TRUE(IsBadReadPtr(readWrite(), 2 * page + 1));
}

TEST_F(Pages, AWriteProbeLeavesTheBytesAsTheyWere) {
    // Neighbouring bytes differ in this pattern, so a probe that wrote a constant or shifted data
    // would be noticed. The whole page is compared, since the probe may touch any byte of it.
    for (std::size_t i = 0; i < page; ++i) readWrite()[i] = static_cast<char>(i * 7);
    EXPECT_FALSE(IsBadWritePtr(readWrite(), page));
    for (std::size_t i = 0; i < page; ++i) ASSERT_EQ(readWrite()[i], static_cast<char>(i * 7)) << i;
}

TEST(PointerProbe, ManyPagesAtOnce) {
    // More pages than one batch of the probe covers.
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t pages = 200;
    void* p =
        mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(p, MAP_FAILED);
    auto* mem = static_cast<char*>(p);
    EXPECT_FALSE(IsBadWritePtr(mem, pages * page));
    // Page 150 becomes read-only, well inside the range. Reading the whole range still works,
    // writing does not, and a write range that ends just before that page is good. A probe that
    // looked only at the two ends would miss it.
    ASSERT_EQ(mprotect(mem + 150 * page, page, PROT_READ), 0);
    EXPECT_FALSE(IsBadReadPtr(mem, pages * page));
    EXPECT_TRUE(IsBadWritePtr(mem, pages * page));
    EXPECT_FALSE(IsBadWritePtr(mem, 150 * page));
    munmap(mem, pages * page);
}

}  // namespace

#include <sys/mman.h>

#include <cstddef>

#include "tests/support/guard_pages.h"

namespace qf::test {

namespace {

constexpr std::size_t kPage = 4096;

void* Page(int protection) {
    void* page = mmap(nullptr, kPage, protection, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return page == MAP_FAILED ? nullptr : page;
}

// A writable page, then one that cannot be used: the first byte past the
// first page.
char* WritableEnd() {
    void* pages =
        mmap(nullptr, 2 * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) return nullptr;
    char* end = static_cast<char*>(pages) + kPage;
    if (mprotect(end, kPage, PROT_NONE) != 0) {
        munmap(pages, 2 * kPage);
        return nullptr;
    }
    return end;
}

}  // namespace

GuardPages::GuardPages()
    : none(Page(PROT_NONE)), readOnly(Page(PROT_READ)), writableEnd(WritableEnd()) {}

GuardPages::~GuardPages() {
    if (none) munmap(none, kPage);
    if (readOnly) munmap(readOnly, kPage);
    if (writableEnd) munmap(writableEnd - kPage, 2 * kPage);
}

}  // namespace qf::test

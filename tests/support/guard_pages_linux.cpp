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

}  // namespace

GuardPages::GuardPages() : none(Page(PROT_NONE)), readOnly(Page(PROT_READ)) {}

GuardPages::~GuardPages() {
    if (none) munmap(none, kPage);
    if (readOnly) munmap(readOnly, kPage);
}

}  // namespace qf::test

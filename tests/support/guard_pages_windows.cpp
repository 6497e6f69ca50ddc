#include <windows.h>

#include "tests/support/guard_pages.h"

namespace qf::test {

namespace {

constexpr SIZE_T kPage = 4096;

void* Page(DWORD protection) {
    return VirtualAlloc(nullptr, kPage, MEM_COMMIT | MEM_RESERVE, protection);
}

// A writable page, then one that cannot be used: the first byte past the
// first page.
char* WritableEnd() {
    void* pages = VirtualAlloc(nullptr, 2 * kPage, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!pages) return nullptr;
    char* end = static_cast<char*>(pages) + kPage;
    DWORD before = 0;
    if (!VirtualProtect(end, kPage, PAGE_NOACCESS, &before)) {
        VirtualFree(pages, 0, MEM_RELEASE);
        return nullptr;
    }
    return end;
}

}  // namespace

GuardPages::GuardPages()
    : none(Page(PAGE_NOACCESS)), readOnly(Page(PAGE_READONLY)), writableEnd(WritableEnd()) {}

GuardPages::~GuardPages() {
    if (none) VirtualFree(none, 0, MEM_RELEASE);
    if (readOnly) VirtualFree(readOnly, 0, MEM_RELEASE);
    if (writableEnd) VirtualFree(writableEnd - kPage, 0, MEM_RELEASE);
}

}  // namespace qf::test

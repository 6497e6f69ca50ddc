#include <windows.h>

#include "tests/support/guard_pages.h"

namespace qf::test {

namespace {

void* Page(DWORD protection) {
    return VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, protection);
}

}  // namespace

GuardPages::GuardPages() : none(Page(PAGE_NOACCESS)), readOnly(Page(PAGE_READONLY)) {}

GuardPages::~GuardPages() {
    if (none) VirtualFree(none, 0, MEM_RELEASE);
    if (readOnly) VirtualFree(readOnly, 0, MEM_RELEASE);
}

}  // namespace qf::test

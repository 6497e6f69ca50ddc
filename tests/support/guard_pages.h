// Memory a caller's pointer can point into that cannot be used: one page that
// can be neither read nor written, one that can only be read, and the end of
// a writable page that the next page, neither readable nor writable, follows
// (guard_pages_linux.cpp, guard_pages_windows.cpp). Null where the system
// would not give them.
#pragma once

namespace qf::test {

class GuardPages {
  public:
    GuardPages();
    ~GuardPages();
    GuardPages(const GuardPages&) = delete;
    GuardPages& operator=(const GuardPages&) = delete;

    void* none = nullptr;
    void* readOnly = nullptr;
    // The first byte past the writable page.
    char* writableEnd = nullptr;
};

}  // namespace qf::test

// The last-error code belongs to the calling thread.
#include <gtest/gtest.h>

#include <thread>

#include "quillform/win32.h"

namespace {

TEST(LastError, IsKeptPerThread) {
    // Set to a nonzero code first, so a variable shared by all threads would show up in the new
    // thread.
    SetLastError(ERROR_INVALID_PARAMETER);
    DWORD seenByOther = 1;
    DWORD keptByOther = 0;
    std::thread other([&] {
        seenByOther = GetLastError();
        SetLastError(ERROR_MOD_NOT_FOUND);
        keptByOther = GetLastError();
    });
    other.join();
    EXPECT_EQ(seenByOther, static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(keptByOther, static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    // Read after the join, so a code that leaked from the other thread would be seen here.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace

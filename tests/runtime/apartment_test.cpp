// Apartments are counted per thread, and task memory follows the recorded
// answers for zero sizes.
#include <gtest/gtest.h>

#include <thread>

#include "quillform/objbase.h"

namespace {

// Checks the counting of apartment entries and the edge cases of task memory. Entries belong to
// the calling thread, so each test has to close what it opened, or a later test on the same thread
// would see S_FALSE or RPC_E_CHANGED_MODE where it expects S_OK.
TEST(Apartment, EachSuccessfulCallNeedsOneUninitialize) {
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    CoUninitialize();
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE) << "one entry still open";
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK) << "all entries closed";
    CoUninitialize();
    CoUninitialize();  // unbalanced: ignored
    // S_OK here shows that the surplus call did not take the count below zero.
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    CoUninitialize();
}

TEST(Apartment, TheOtherModelIsRefusedAndNotCounted) {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
    EXPECT_EQ(CoInitialize(nullptr), RPC_E_CHANGED_MODE);
    CoUninitialize();
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK)
        << "the refused calls left nothing to close";
    CoUninitialize();
}

TEST(Apartment, EveryThreadStartsOutside) {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    // Starts as a failure, so S_OK can only come from the thread; join makes the value ready to
    // read.
    HRESULT inThread = E_FAIL;
    std::thread([&] {
        inThread = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        CoUninitialize();
    }).join();
    EXPECT_EQ(inThread, S_OK);
    CoUninitialize();
}

TEST(TaskMemory, ZeroSizes) {
    void* p = CoTaskMemAlloc(0);
    EXPECT_NE(p, nullptr) << "a zero-byte block is still a block";
    CoTaskMemFree(p);
    p = CoTaskMemRealloc(nullptr, 10);
    ASSERT_NE(p, nullptr);
    // Marks the last of the ten bytes, index 9, to show that growing the block keeps its whole
    // content.
    static_cast<char*>(p)[9] = 'x';
    p = CoTaskMemRealloc(p, 100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(static_cast<char*>(p)[9], 'x');
    // The block is gone after this call, so p must not be freed again.
    EXPECT_EQ(CoTaskMemRealloc(p, 0), nullptr) << "reallocating to nothing frees";
    CoTaskMemFree(nullptr);
}

}  // namespace

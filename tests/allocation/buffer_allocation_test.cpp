// Buffers that cannot be allocated. This program's allocator refuses any
// single request above kAllocationLimit, so that the failure is reached without
// exhausting the machine; it is a program of its own so that no other test
// runs on that allocator.
#include <cstdlib>
#include <new>

#include "tests/allocation/limited_allocator.h"
#include "tests/component/fixture.h"

std::atomic<std::size_t> qf::test::allocationCalls{0};

namespace {

void* Allocate(std::size_t size) {
    qf::test::allocationCalls.fetch_add(1, std::memory_order_relaxed);
    if (size > qf::test::kAllocationLimit) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void* AllocateOrNull(std::size_t size) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

// Every plain form, so that each allocation and its release meet.
void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return AllocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return AllocateOrNull(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace qf::test {
namespace {

using AllocationTest = AttachedTest;

TEST_F(AllocationTest, BufferThatCannotBeAllocatedFailsWith121AndKeepsTheOldOne) {
    for (LONG mask : {QF_BUFFER_READ, QF_BUFFER_WRITE}) {
        SCOPED_TRACE(mask);
        EXPECT_EQ(Write("pending", false), S_OK);
        EXPECT_EQ(io->SetBufferSize(mask, 0x7FFFFFFF), E_OUTOFMEMORY);
        ExpectComponentError(TakeThreadError(), "Could not allocate the requested buffer size.",
                             1037);
        // Nothing else changed: the pending output is still there.
        EXPECT_EQ(io->FlushWrite(VARIANT_TRUE), S_OK);
        EXPECT_EQ(resource->Writes().back(), "pending\n");
    }
}

TEST_F(AllocationTest, ReadFailureOfBothLeavesTheWriteBufferAsItWas) {
    EXPECT_EQ(Write(Letters(20), false), S_OK);
    EXPECT_EQ(io->SetBufferSize(0x30, 0x7FFFFFFF), E_OUTOFMEMORY);
    TakeThreadError();
    EXPECT_TRUE(resource->Writes().empty());
}

}  // namespace
}  // namespace qf::test

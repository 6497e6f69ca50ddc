// The allocator of this test program (defined in buffer_allocation_test.cpp): it
// refuses any single request above kAllocationLimit, so that failures are reached
// without exhausting the machine, and it counts the requests it serves.
#pragma once

#include <atomic>
#include <cstddef>

namespace qf::test {

// Below the largest block the IEEE format carries, so that a block's bytes can be
// refused while the block itself is still acceptable.
inline constexpr std::size_t kAllocationLimit = std::size_t{1} << 29;

// operator new calls so far, of every form.
extern std::atomic<std::size_t> allocationCalls;

}  // namespace qf::test

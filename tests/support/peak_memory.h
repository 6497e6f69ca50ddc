// The most memory this process has held resident so far, in bytes
// (peak_memory_linux.cpp, peak_memory_windows.cpp).
#pragma once

#include <cstddef>

namespace qf::test {

std::size_t PeakResidentBytes();

}  // namespace qf::test

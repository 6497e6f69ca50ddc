#include <windows.h>
// psapi.h needs windows.h before it.
#include <psapi.h>

#include <stdexcept>

#include "tests/support/peak_memory.h"

namespace qf::test {

std::size_t PeakResidentBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        throw std::runtime_error("GetProcessMemoryInfo failed");
    return counters.PeakWorkingSetSize;
}

}  // namespace qf::test

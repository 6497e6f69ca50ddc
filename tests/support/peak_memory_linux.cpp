#include <sys/resource.h>

#include "tests/support/peak_memory.h"

namespace qf::test {

std::size_t PeakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}

}  // namespace qf::test

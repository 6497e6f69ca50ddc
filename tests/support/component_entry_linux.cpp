// The component tests link the component into the program.
#include <unistd.h>

#include <climits>

#include "tests/support/com_client.h"

namespace qf::test {

GetClassObjectFn ComponentGetClassObject() {
    return &DllGetClassObject;
}

CanUnloadNowFn ComponentCanUnloadNow() {
    return &DllCanUnloadNow;
}

std::string ComponentFile() {
    char path[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return std::string(path, n > 0 ? static_cast<std::size_t>(n) : 0);
}

}  // namespace qf::test

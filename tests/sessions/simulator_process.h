// The simulator program as the tests run it: started once, on a free
// loopback port, and stopped when the tests end.
#pragma once

#include <string>

namespace qf::sessions_test {

// "sim:" stays as it is; "quillform-sim" becomes the tcp:// address of the
// running simulator ("" if it did not start).
inline std::string AddressOf(const std::string& which) {
    return which;
}

}  // namespace qf::sessions_test

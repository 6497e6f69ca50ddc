// Arbitrary text as a session address and as session options. The parser
// either refuses it with the kind's HRESULT and words, or gives an address
// whose written-out form parses again to the same form. Anything else aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "address.h"
#include "session_error.h"

namespace {

[[noreturn]] void failure(const char* what) {
    std::fprintf(stderr, "session address: %s\n", what);
    std::abort();
}

void refusedClearly(const qf::sessions::session_error& e, HRESULT expected) {
    if (e.result() != expected) failure("a refusal of another kind");
    if (std::string_view(e.what()).empty()) failure("a refusal that says nothing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const qf::sessions::Address address = qf::sessions::parseAddress(text);
        try {
            if (qf::sessions::parseAddress(address.canonical).canonical != address.canonical)
                failure("the written-out address parses to another");
        } catch (const qf::sessions::session_error&) {
            failure("the written-out address is refused");
        }
    } catch (const qf::sessions::session_error& e) {
        refusedClearly(e, QF_E_SESSION_BAD_ADDRESS);
    }
    try {
        qf::sessions::parseOptions(text);
    } catch (const qf::sessions::session_error& e) {
        refusedClearly(e, QF_E_SESSION_BAD_ADDRESS);  // options are part of the address
    }
    return 0;
}

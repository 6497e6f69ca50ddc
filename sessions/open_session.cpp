// QfOpenSession: an address and options become a session of the kind the
// address names.
#include <type_traits>

#include "address.h"
#include "serial_channel.h"
#include "session_error.h"
#include "simulated_channel.h"
#include "socket_channel.h"
#include "stream_session.h"

namespace qf::sessions {

namespace {

std::unique_ptr<Channel> openChannel(const Address& address, const SessionSettings& settings) {
    return std::visit(
        [&](const auto& kind) -> std::unique_ptr<Channel> {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, TcpAddress>)
                return connectSocket(kind, address.canonical, settings.timeoutMs);
            else if constexpr (std::is_same_v<Kind, SerialAddress>)
                return openSerial(kind, address.canonical);
            else if constexpr (std::is_same_v<Kind, SimAddress>)
                return openSimulated();
            else
                raise(Fault::NotSupported, address.canonical, "the VXI-11 protocol");
        },
        address.kind);
}

}  // namespace

}  // namespace qf::sessions

HRESULT QfOpenSession(const char* address, const char* options, MessageResource** resource) {
    using namespace qf::sessions;
    if (!resource) return E_POINTER;
    *resource = nullptr;
    if (!address) return E_POINTER;
    return guard(IID_SessionControl, [&] {
        const Address parsed = parseAddress(address);
        const SessionSettings settings = parseOptions(options ? options : "");
        *resource = StreamSession::create(openChannel(parsed, settings), settings, parsed.canonical)
                        .detach();
    });
}

// QfOpenSession: an address and options become a session of the kind the
// address names.
#include <type_traits>

#include "address.h"
#include "byte_stream_link.h"
#include "serial_channel.h"
#include "session_error.h"
#include "simulated_channel.h"
#include "socket_channel.h"
#include "stream_session.h"
#include "vxi11_link.h"

namespace qf::sessions {

namespace {

std::unique_ptr<MessageLink> openLink(const Address& address, const SessionSettings& settings) {
    const std::string& name = address.canonical;
    return std::visit(
        [&](const auto& kind) -> std::unique_ptr<MessageLink> {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, Vxi11Address>) {
                return connectVxi11(kind, name, settings);
            } else {
                std::unique_ptr<Channel> channel;
                if constexpr (std::is_same_v<Kind, TcpAddress>)
                    channel = connectSocket(kind, name, settings.timeoutMs);
                else if constexpr (std::is_same_v<Kind, SerialAddress>)
                    channel = openSerial(kind, name);
                else
                    channel = openSimulated();
                return std::make_unique<ByteStreamLink>(std::move(channel), name);
            }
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
        const SessionSettings settings =
            parseOptions(options ? options : "", defaultSettings(parsed));
        *resource =
            StreamSession::create(openLink(parsed, settings), settings, parsed.canonical).detach();
    });
}

#include "portmapper_registration.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <rpc/rpc.h>
#include <sys/socket.h>
#include <unistd.h>

#include "local_portmapper.h"
#include "vxi11.h"

namespace qf::tools {

namespace {

sockaddr_in loopback(unsigned short port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Whether something accepts connections on the loopback port.
bool listening(unsigned short port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in a = loopback(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

PortmapperRegistration::PortmapperRegistration(unsigned short port) {
    if (!listening(111)) {
        error_ = "no portmapper answers on 127.0.0.1 port 111 (start rpcbind)";
        return;
    }
    const unsigned short held = rpc::registeredPort(DEVICE_CORE, DEVICE_CORE_VERSION);
    if (held != 0) {
        if (listening(held)) {
            error_ = "another VXI-11 server is registered with the portmapper (port " +
                     std::to_string(held) + "); stop it first";
            return;
        }
        rpc::unregisterPort(DEVICE_CORE, DEVICE_CORE_VERSION);  // its server is gone
    }
    if (!rpc::registerPort(DEVICE_CORE, DEVICE_CORE_VERSION, port)) {
        error_ = "the portmapper refused the registration of port " + std::to_string(port);
        return;
    }
    registered_ = true;
}

PortmapperRegistration::~PortmapperRegistration() {
    if (registered_) rpc::unregisterPort(DEVICE_CORE, DEVICE_CORE_VERSION);
}

}  // namespace qf::tools

#include "local_portmapper.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <rpc/rpc.h>
#include <sys/socket.h>
#include <unistd.h>
// After rpc.h, whose types it uses.
#include <rpc/pmap_prot.h>

namespace qf::rpc {

namespace {

constexpr timeval callLimit{2, 0};

}  // namespace

std::optional<unsigned long> callLocalPortmapper(unsigned long procedure, unsigned long program,
                                                 unsigned long version, unsigned port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &callLimit, sizeof callLimit);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &callLimit, sizeof callLimit);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(PMAPPORT);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    netbuf remote{sizeof a, sizeof a, &a};
    CLIENT* client = nullptr;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        !(client = clnt_vc_create(fd, &remote, PMAPPROG, PMAPVERS, 0, 0))) {
        ::close(fd);
        return std::nullopt;
    }
    clnt_control(client, CLSET_FD_CLOSE, nullptr);
    pmap mapping{program, version, IPPROTO_TCP, port};
    u_long answer = 0;  // a port, or a boolean: one word either way
    const clnt_stat status = clnt_call(
        client, procedure, reinterpret_cast<xdrproc_t>(xdr_pmap), reinterpret_cast<char*>(&mapping),
        reinterpret_cast<xdrproc_t>(xdr_u_long), reinterpret_cast<char*>(&answer), callLimit);
    clnt_destroy(client);
    if (status != RPC_SUCCESS) return std::nullopt;
    return answer;
}

bool registerPort(unsigned long program, unsigned long version, unsigned port) {
    const std::optional<unsigned long> taken =
        callLocalPortmapper(PMAPPROC_SET, program, version, port);
    return taken && *taken != 0;
}

void unregisterPort(unsigned long program, unsigned long version) {
    callLocalPortmapper(PMAPPROC_UNSET, program, version, 0);
}

unsigned short registeredPort(unsigned long program, unsigned long version) {
    const std::optional<unsigned long> port =
        callLocalPortmapper(PMAPPROC_GETPORT, program, version, 0);
    return port && *port <= 0xFFFF ? static_cast<unsigned short>(*port) : 0;
}

}  // namespace qf::rpc

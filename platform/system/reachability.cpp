#include "platform/system/reachability.hpp"

#include <cerrno>
#include <cstring>

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

// Connecting a datagram socket only looks up the route (it sends nothing): ENETUNREACH when the
// kernel has none.
bool hasRoute(const addrinfo& address) {
    const int fd = ::socket(address.ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int rc;
    do {
        rc = ::connect(fd, address.ai_addr, address.ai_addrlen);
    } while (rc != 0 && errno == EINTR);
    ::close(fd);
    return rc == 0;
}

}  // namespace

bool SCNetworkCheckReachabilityByName(const char* nodename, SCNetworkConnectionFlags* flags) {
    if (!nodename || !*nodename || !flags) return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    // No AI_ADDRCONFIG: it counts loopback as no address, which would make a loopback host
    // unreachable on a machine without a network. The route lookup below sorts families out.
    // The port only gives the lookup a full address to connect to.
    addrinfo* addresses = nullptr;
    SCNetworkConnectionFlags answer = 0;
    if (::getaddrinfo(nodename, "80", &hints, &addresses) == 0) {
        for (const addrinfo* a = addresses; a; a = a->ai_next) {
            if (hasRoute(*a)) {
                answer = kSCNetworkFlagsReachable;
                break;
            }
        }
        ::freeaddrinfo(addresses);
    }
    *flags = answer;
    return true;
}

}  // namespace platform

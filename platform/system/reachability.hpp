// Whether a host can be reached, in the shape of the system's network configuration call. Linux
// has no reachability service; the answer comes from the resolver and the routing table: a host
// is reachable when its name resolves and the kernel has a route to one of its addresses. No
// packet is sent to the host (a route lookup does not send one), but resolving a name may ask
// the name servers and blocks until they answer or time out.
#pragma once

#include <cstdint>

namespace platform {

using SCNetworkConnectionFlags = std::uint32_t;
inline constexpr SCNetworkConnectionFlags kSCNetworkFlagsTransientConnection = 1u << 0;
inline constexpr SCNetworkConnectionFlags kSCNetworkFlagsReachable = 1u << 1;
inline constexpr SCNetworkConnectionFlags kSCNetworkFlagsConnectionRequired = 1u << 2;

// True with the flags in *flags (Reachable or nothing; this machine never needs a connection to
// be dialled first) when the question could be asked; false, with *flags untouched, for a null
// or empty name. A name that does not resolve, or whose addresses have no route, is asked
// successfully and answered with no flags.
bool SCNetworkCheckReachabilityByName(const char* nodename, SCNetworkConnectionFlags* flags);

}  // namespace platform

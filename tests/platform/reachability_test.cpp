#include "platform/system/reachability.hpp"

#include <string>

#include <gtest/gtest.h>

using namespace platform;

// Only names that never reach a name server: numeric and /etc/hosts names, and a name whose
// 70-character label the resolver refuses before asking anyone.
TEST(Reachability, FromTheResolverAndTheRoutes) {
    const std::string tooLongLabel = std::string(70, 'a') + ".test";
    const struct {
        const char* name;
        bool asked;
        SCNetworkConnectionFlags flags;
    } cases[] = {
        {"127.0.0.1", true, kSCNetworkFlagsReachable},
        {"localhost", true, kSCNetworkFlagsReachable},
        {tooLongLabel.c_str(), true, 0},
        {"", false, 0xdead},
        {nullptr, false, 0xdead},
    };
    for (const auto& c : cases) {
        SCNetworkConnectionFlags flags = 0xdead;
        EXPECT_EQ(SCNetworkCheckReachabilityByName(c.name, &flags), c.asked) << (c.name ? c.name : "null");
        EXPECT_EQ(flags, c.flags) << (c.name ? c.name : "null");
    }
}

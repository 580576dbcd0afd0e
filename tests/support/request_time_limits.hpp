// The time limits of the tests' requests through the Quick Look service: the request's own
// (QL_SERVICE_TIMEOUT) and that of the PostScript drawing within it (YF_POSTSCRIPT_TIMEOUT).
//
// A request a test means to see finish runs under the product's limits (30 s and 20 s), except in
// sanitizer builds: there our code runs several times slower, and the suites run side by side with
// others that each start a browser or gs, so a preview that takes 8.5 s alone once passed 30 s on a
// busy machine. There both limits are five times the product's, which a request meets only when
// it hangs. A test that means to reach a limit sets its own value (in the environment of the
// program it runs, or with a ScopedEnv made after this), which then replaces these.
#pragma once

#include <optional>

#include "platform/foundation/leak_checking.hpp"
#include "support/test_support.hpp"

namespace yftest {

// Every sanitizer build of ours has AddressSanitizer, and with it the leak checker.
inline constexpr bool kSanitizerBuild = YF_LEAK_CHECKED;

// The limits in this process's environment while the object lives: for the requests the test makes
// itself (QLThumbnailImageCreate, runThumbnailRequest) and those of the programs it runs (qlmanage,
// pictlet, iconcast), which inherit them. Outside sanitizer builds it changes nothing.
class ScopedRequestTimeLimits {
public:
    ScopedRequestTimeLimits() {
        if (!kSanitizerBuild) return;
        service_.emplace("QL_SERVICE_TIMEOUT", "150");
        postScript_.emplace("YF_POSTSCRIPT_TIMEOUT", "100");
    }
    ScopedRequestTimeLimits(const ScopedRequestTimeLimits&) = delete;
    ScopedRequestTimeLimits& operator=(const ScopedRequestTimeLimits&) = delete;

private:
    std::optional<ScopedEnv> service_, postScript_;
};

}  // namespace yftest

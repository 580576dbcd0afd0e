// Opening an address with the user's preferred application (the workspace's openURL:), through
// the desktop's own opener, xdg-open.
#pragma once

#include <chrono>

#include "platform/foundation/value.hpp"

namespace platform {

// How long openURL waits for the opener to say whether it succeeded. Some openers stay with the
// browser they start until it closes; those are left running and count as a success.
inline constexpr std::chrono::seconds kURLOpenerWaitLimit{10};

// Hands an http or https address (with a host) to xdg-open, found on the PATH, as its one
// argument and without a shell. Any other address (file:, javascript:, no scheme...) opens
// nothing: an address from outside must never start a program or open a local file. True when
// the opener ran and reported success (or was still busy when the wait ended).
bool openURL(const URL& url);

}  // namespace platform

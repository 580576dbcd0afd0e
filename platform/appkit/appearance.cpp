/*
 * Each thread may pin its own appearance, Aqua or DarkAqua. While nothing is pinned, reads fall
 * through to the system setting.
 */
#include "platform/appkit/appearance.hpp"

#include "platform/foundation/user_defaults.hpp"

namespace platform {

namespace {
thread_local std::optional<Appearance> tCurrent;
}

Appearance systemAppearance() { return isDarkAppearance() ? Appearance::DarkAqua : Appearance::Aqua; }

Appearance currentAppearance() { return tCurrent ? *tCurrent : systemAppearance(); }

void setCurrentAppearance(std::optional<Appearance> appearance) { tCurrent = appearance; }

}  // namespace platform

// Appearances: light ("Aqua") or dark ("DarkAqua"). Named system colours resolve against the
// calling thread's current appearance at the moment they are converted.
#pragma once

#include <optional>

namespace platform {

enum class Appearance { Aqua, DarkAqua };

// The system's setting: dark when the global preferences hold "AppleInterfaceStyle" with "Dark".
Appearance systemAppearance();

// The calling thread's current appearance: the one set on this thread, else the system's.
Appearance currentAppearance();
// Sets (or, with none, clears) the calling thread's current appearance.
void setCurrentAppearance(std::optional<Appearance> appearance);

}  // namespace platform

// The Mac base types every layer shares: status codes, four-character codes and the result codes
// common to all managers. Defined here once, so that any set of platform headers can be included
// together; a manager's own result codes stay with the manager.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

using OSStatus = std::int32_t;  // what most calls return
using OSErr = std::int16_t;     // the older managers' result (Resource Manager, Gestalt)
using OSType = std::uint32_t;   // a four-character code
using FourCharCode = OSType;
using ResType = OSType;

// As the system headers declare them: plain int constants, so that they compare with an OSErr and
// an OSStatus alike.
inline constexpr int noErr = 0;
inline constexpr int paramErr = -50;

// Four characters, the first in the high byte: fourCharCode("PICT") is 0x50494354. A text shorter
// than four characters is padded with zero bytes.
constexpr OSType fourCharCode(std::string_view code) {
    OSType value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | (i < code.size() ? std::uint8_t(code[i]) : 0u);
    return value;
}

}  // namespace platform

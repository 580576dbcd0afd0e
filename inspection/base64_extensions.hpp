// Base64 text to bytes, forgiving as document text needs: anything outside the alphabet is passed
// over, the first "=" ends the data, and an unfinished group without "=" is dropped.
#pragma once

#include <optional>
#include <string_view>

#include "platform/foundation/value.hpp"

namespace Base64Extensions {

// Never none: no text, an empty text or one holding any non-ASCII byte gives empty data.
platform::Data dataWithBase64String(std::optional<std::string_view> text);

}  // namespace Base64Extensions

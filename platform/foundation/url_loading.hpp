// Web addresses: making one from text, and reading what an http or https address holds (the
// platform's ...WithContentsOfURL: for the network). The transfer itself lives in a module that
// links libcurl and is loaded on the first read, never by the requests that read no address.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value.hpp"

namespace platform {

// An address made from text as the platform makes one: none when the text holds a character an
// address cannot hold unescaped (blanks, controls, anything outside ASCII, one of "<>\"\\^`{|}"),
// a "%" not followed by two hex digits, a second "#", or a scheme that starts with no letter.
// Nothing is escaped on the caller's behalf.
std::optional<URL> URLWithString(std::string_view text);

// The address's scheme in lower case ("http", "javascript"), empty when it has none.
std::string schemeOfURL(const URL& url);
// An http or https address with a host ("http://host..."), the only kind read or opened here.
bool isWebURL(const URL& url);

// Every read is bounded by these; one process-wide set, which tests lower.
struct URLLoadingLimits {
    std::chrono::milliseconds connectTimeout{10'000};
    std::chrono::milliseconds totalTimeout{20'000};  // the whole read, redirects included
    std::size_t maximumBytes = 1 << 20;              // a longer answer fails the read
    long maximumRedirects = 5;                       // each to an http or https address only
};
URLLoadingLimits urlLoadingLimits();
// Returns the limits it replaces.
URLLoadingLimits setURLLoadingLimits(const URLLoadingLimits& limits);

// The bytes of a successful (2xx) answer, or none: another scheme than http or https, no
// answer, an error status, a time limit or the size cap reached, a redirect elsewhere than to
// http or https, or the transfer module missing. Blocks its caller until the read ends.
std::optional<std::string> dataWithContentsOfURL(const URL& url);

// The answer read as a property list (XML or binary) whose root is a dictionary, else none.
std::optional<Dictionary> dictionaryWithContentsOfURL(const URL& url);

}  // namespace platform

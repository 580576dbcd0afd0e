/*
 * Turns text into addresses, takes their scheme and tells web addresses from others, and reads web
 * addresses through a transfer function looked up once in a separately loaded module.
 * URLWithString only accepts or rejects; schemeOfURL and isWebURL both rest on schemeLength. The
 * read limits are one process-wide value under a mutex; each read takes a copy before filling a
 * request. dataWithContentsOfURL collects the answer through the request's append callback, and
 * dictionaryWithContentsOfURL parses those bytes as a property list.
 */
#include "platform/foundation/url_loading.hpp"

#include <mutex>
#include <utility>

#include "platform/foundation/platform_module.hpp"
#include "platform/foundation/property_list.hpp"
#include "platform/foundation/url_transfer_module.hpp"

namespace platform {

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The scheme's length up to its ":", or 0 when the text starts with none.
std::size_t schemeLength(std::string_view text) {
    if (text.empty() || !isAsciiLetter(text.front())) return 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ':') return i;
        if (!isAsciiLetter(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return 0;
    }
    return 0;
}

// Guards gLimits; readers get a copy, never a reference.
std::mutex gLimitsLock;
URLLoadingLimits gLimits;

YFURLTransferGetFunction transferFunction() {
    // Looked up once, with thread-safe static initialisation; a null result (module or symbol
    // missing) is kept too, so later reads fail at once without retrying.
    static const auto function =
        reinterpret_cast<YFURLTransferGetFunction>(platformModuleSymbol(kYFURLTransferModuleName, kYFURLTransferGetSymbol));
    return function;
}

}  // namespace

std::optional<URL> URLWithString(std::string_view text) {
    bool sawFragment = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F) return std::nullopt;
        switch (c) {
            case '"': case '<': case '>': case '\\': case '^': case '`': case '{': case '|': case '}':
                return std::nullopt;
            case '%':
                // Needs two characters after the "%": for "a%4", at i = 1, size 3 - 1 = 2 is under
                // 3, so it is refused.
                if (text.size() - i < 3 || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])) return std::nullopt;
                break;
            case '#':
                if (sawFragment) return std::nullopt;
                sawFragment = true;
                break;
            default:
                break;
        }
    }
    // A ":" before any "/", "?" or "#" must end a scheme.
    const std::size_t colon = text.find(':');
    // With none of "/?#", find_first_of gives npos, which is past any colon, so the colon must end
    // a scheme: "mailto:x" passes (scheme length 6 = colon), "1x:y" fails; in "a/b:c" the colon
    // follows "/" and is not checked.
    if (colon != std::string_view::npos && text.find_first_of("/?#") > colon && schemeLength(text) != colon)
        return std::nullopt;
    return URL{std::string(text)};
}

std::string schemeOfURL(const URL& url) {
    const std::size_t n = schemeLength(url.text);
    std::string scheme;
    for (std::size_t i = 0; i < n; ++i) scheme += lower(url.text[i]);
    return scheme;
}

bool isWebURL(const URL& url) {
    const std::string scheme = schemeOfURL(url);
    if (scheme != "http" && scheme != "https") return false;
    // The + 1 skips the ":" after the scheme.
    const std::string_view rest = std::string_view(url.text).substr(scheme.size() + 1);
    if (!rest.starts_with("//")) return false;
    // With no "/?#" the count npos - 2 is huge, and substr clamps it, so the authority runs to the
    // end.
    const std::string_view authority = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
    // The host is what follows any user information; it must not be empty.
    const std::size_t at = authority.rfind('@');
    const std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
    return !host.empty() && host.front() != ':';
}

URLLoadingLimits urlLoadingLimits() {
    std::lock_guard lock(gLimitsLock);
    return gLimits;
}

URLLoadingLimits setURLLoadingLimits(const URLLoadingLimits& limits) {
    std::lock_guard lock(gLimitsLock);
    return std::exchange(gLimits, limits);
}

std::optional<std::string> dataWithContentsOfURL(const URL& url) {
    if (!isWebURL(url)) return std::nullopt;
    const YFURLTransferGetFunction get = transferFunction();
    if (!get) return std::nullopt;
    // One copy for the whole read, so a concurrent setURLLoadingLimits cannot mix old and new
    // limits in one request.
    const URLLoadingLimits limits = urlLoadingLimits();
    std::string bytes;
    // Value-initialised, so every field left unset is zero or null.
    YFURLTransferRequest request{};
    request.abiVersion = kYFURLTransferABIVersion;
    request.url = url.text.c_str();
    request.connectTimeoutMilliseconds = static_cast<long>(limits.connectTimeout.count());
    request.totalTimeoutMilliseconds = static_cast<long>(limits.totalTimeout.count());
    request.maximumBytes = limits.maximumBytes;
    request.maximumRedirects = limits.maximumRedirects;
    request.context = &bytes;
    // A lambda without captures converts to the plain function pointer the C boundary needs;
    // returning 1 lets the transfer go on.
    request.append = [](void* context, const char* data, std::size_t length) {
        static_cast<std::string*>(context)->append(data, length);
        return 1;
    };
    if (!get(&request)) return std::nullopt;
    return bytes;
}

std::optional<Dictionary> dictionaryWithContentsOfURL(const URL& url) {
    const std::optional<std::string> bytes = dataWithContentsOfURL(url);
    if (!bytes) return std::nullopt;
    std::optional<Value> root = propertyListFromData(*bytes);
    if (!root || !root->dictionary()) return std::nullopt;
    return *root->dictionary();
}

}  // namespace platform

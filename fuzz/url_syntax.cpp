// Addresses from any text (a download address comes from the network): making one must never
// crash, an address keeps its text, and only an address that starts with http:// or https:// and
// a host may count as a web address, the only kind that is read or opened.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/foundation/url_loading.hpp"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto url = URLWithString(text);
    if (!url) return 0;
    if (url->text != text) std::abort();
    const std::string scheme = schemeOfURL(*url);
    if (isWebURL(*url)) {
        if (scheme != "http" && scheme != "https") std::abort();
        if (text.substr(scheme.size(), 3) != "://" || text.size() <= scheme.size() + 3) std::abort();
    }
    return 0;
}

// The messages between a Quick Look client and ql-service, decoded as each side decodes the other's.
// A result that decodes and can be sent again must come back with the same picture: what one side
// writes, the other reads as written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/quicklook/service_protocol.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto request = platform::service::decodeRequest(bytes)) platform::service::encodeRequest(*request);
    if (auto result = platform::service::decodeResult(bytes)) {
        const auto encoded = platform::service::encodeResult(*result);
        if (!encoded) return 0;
        const auto again = platform::service::decodeResult(*encoded);
        if (!again || again->picture.has_value() != result->picture.has_value()) std::abort();
        if (result->picture && (again->picture->width != result->picture->width ||
                                again->picture->height != result->picture->height ||
                                again->picture->pixels != result->picture->pixels))
            std::abort();
    }
    return 0;
}

// The messages between a Quick Look client and ql-service, decoded as each side decodes the other's.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/quicklook/service_protocol.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto request = platform::service::decodeRequest(bytes)) platform::service::encodeRequest(*request);
    if (auto result = platform::service::decodeResult(bytes)) platform::service::encodeResult(*result);
    return 0;
}

// Property lists from any bytes: reading must never crash, and whatever reads must write back in
// the binary form and read again to the same record (NaN counted equal to itself).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz/fuzz_support.hpp"
#include "platform/foundation/property_list.hpp"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto v = propertyListFromData(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!v) return 0;
    (void)dataFromPropertyList(*v, PropertyListFormat::XML);
    auto bin = dataFromPropertyList(*v, PropertyListFormat::Binary);
    if (!bin) return 0;  // texts that are not UTF-8 have no binary form
    auto back = propertyListFromData(*bin);
    if (!back || !fuzzing::sameValue(*v, *back)) std::abort();
    return 0;
}

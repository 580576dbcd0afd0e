// Property lists from any bytes: reading must never crash, and whatever reads must write back in
// the binary form and read again to the same record (NaN counted equal to itself).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/foundation/property_list.hpp"

using namespace platform;

namespace {

bool same(const Value& a, const Value& b) {
    if (a.kind() != b.kind()) return false;
    if (auto x = a.as<double>()) return (std::isnan(*x) && std::isnan(*b.as<double>())) || *x == *b.as<double>();
    if (auto x = a.as<float>()) return (std::isnan(*x) && std::isnan(*b.as<float>())) || *x == *b.as<float>();
    if (auto x = a.date()) {
        const double p = x->secondsSinceReferenceDate, q = b.date()->secondsSinceReferenceDate;
        return (std::isnan(p) && std::isnan(q)) || p == q;
    }
    if (auto x = a.array()) {
        const Array& y = *b.array();
        if (x->size() != y.size()) return false;
        for (std::size_t i = 0; i < x->size(); ++i)
            if (!same((*x)[i], y[i])) return false;
        return true;
    }
    if (auto x = a.dictionary()) {
        const Dictionary& y = *b.dictionary();
        if (x->size() != y.size()) return false;
        for (const auto& [k, v] : *x) {
            const Value* w = y.get(k);
            if (!w || !same(v, *w)) return false;
        }
        return true;
    }
    return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto v = propertyListFromData(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!v) return 0;
    (void)dataFromPropertyList(*v, PropertyListFormat::XML);
    auto bin = dataFromPropertyList(*v, PropertyListFormat::Binary);
    if (!bin) return 0;  // texts that are not UTF-8 have no binary form
    auto back = propertyListFromData(*bin);
    if (!back || !same(*v, *back)) std::abort();
    return 0;
}

#include "platform/quicklook/uuid.hpp"

#include <cstring>
#include <mutex>
#include <set>

namespace platform {

UUID UUID::fromBytes(const CFUUIDBytes& b) {
    static_assert(sizeof(CFUUIDBytes) == 16);
    UUID u;
    std::memcpy(u.bytes.data(), &b, 16);
    return u;
}

CFUUIDBytes UUID::uuidBytes() const {
    CFUUIDBytes b;
    std::memcpy(&b, bytes.data(), 16);
    return b;
}

std::string UUID::string() const {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
        s += kHex[bytes[i] >> 4];
        s += kHex[bytes[i] & 15];
    }
    return s;
}

// The uniquing table: std::set never moves its elements, so the pointers it hands out stay valid
// for the life of the process. It only grows by identifiers actually used, a handful per bundle.
CFUUIDRef CFUUIDGetConstantUUIDWithBytes(const UUID& uuid) {
    static std::mutex mutex;
    static std::set<UUID>* table = new std::set<UUID>;  // never destroyed: outlives every user
    std::lock_guard lock(mutex);
    return &*table->insert(uuid).first;
}

CFUUIDRef CFUUIDCreateFromString(CFAllocatorRef, std::string_view text) {
    auto u = UUID::fromString(text);
    return u ? CFUUIDGetConstantUUIDWithBytes(*u) : nullptr;
}

CFUUIDRef CFUUIDCreateFromUUIDBytes(CFAllocatorRef, CFUUIDBytes bytes) {
    return CFUUIDGetConstantUUIDWithBytes(UUID::fromBytes(bytes));
}

CFUUIDBytes CFUUIDGetUUIDBytes(CFUUIDRef uuid) {
    return uuid ? uuid->uuidBytes() : CFUUIDBytes{};
}

bool CFEqual(CFUUIDRef a, CFUUIDRef b) {
    return a && b && *a == *b;
}

}  // namespace platform

/*
 * Decodes base64 text into bytes with a 128-entry lookup table built at compile time. Each four
 * six-bit values become three bytes, and a partial group is flushed only when an "=" is met.
 */
#include "inspection/base64_extensions.hpp"

#include <algorithm>
#include <array>

namespace Base64Extensions {

namespace {

constexpr int kSkip = -1;
constexpr int kEnd = -2;

// Every ASCII byte starts as kSkip, so spaces, newlines and other stray characters are passed
// over; letters, digits, "+" and "/" take 0..63 and "=" takes kEnd.
constexpr std::array<int, 128> makeValues() {
    std::array<int, 128> v{};
    v.fill(kSkip);
    for (int i = 0; i < 26; ++i) v['A' + i] = i, v['a' + i] = 26 + i;
    for (int i = 0; i < 10; ++i) v['0' + i] = 52 + i;
    v['+'] = 62;
    v['/'] = 63;
    v['='] = kEnd;
    return v;
}
constexpr std::array<int, 128> kValues = makeValues();

}  // namespace

platform::Data dataWithBase64String(std::optional<std::string_view> text) {
    platform::Data out;
    if (!text || text->empty()) return out;
    // Rejecting bytes of 0x80 and above keeps every lookup below inside the table's 128 entries.
    if (std::any_of(text->begin(), text->end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return out;
    out.reserve(text->size() / 4 * 3);
    unsigned group[4];
    int pending = 0;
    for (char ch : *text) {
        const int v = kValues[static_cast<unsigned char>(ch)];
        if (v == kSkip) continue;
        // For "TQ==", T is 19 and Q is 16, so the first "=" yields one byte, 19<<2 | 16>>4 = 77.
        if (v == kEnd) {
            // A lone pending value still gives a byte: its six bits on top, zeros below.
            if (pending >= 1) out.push_back(static_cast<std::uint8_t>(group[0] << 2 | (pending >= 2 ? group[1] >> 4 : 0)));
            if (pending == 3) out.push_back(static_cast<std::uint8_t>((group[1] & 0x0F) << 4 | group[2] >> 2));
            return out;
        }
        group[pending++] = static_cast<unsigned>(v);
        if (pending == 4) {
            out.push_back(static_cast<std::uint8_t>(group[0] << 2 | group[1] >> 4));
            out.push_back(static_cast<std::uint8_t>((group[1] & 0x0F) << 4 | group[2] >> 2));
            out.push_back(static_cast<std::uint8_t>((group[2] & 0x03) << 6 | group[3]));
            pending = 0;
        }
    }
    return out;
}

}  // namespace Base64Extensions

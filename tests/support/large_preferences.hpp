// A preferences file that is small on disk and large when read, for the tests and the benchmark
// of reading settings files: the size cap holds it, the reader's bounds and speed must do the rest.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace yftest {

// A binary preferences file whose top record holds the given texts and `records` records of 8192
// keys of 100 bytes each: the largest a record may hold, every record sharing one set of key
// objects, so that it stays under the size cap on disk however large it reads.
inline std::string preferencesOfLargeRecords(int records, const std::vector<std::pair<std::string, std::string>>& texts) {
    constexpr int kKeys = 8192;
    std::vector<std::string> objects;
    auto ref = [](std::string& out, std::size_t i) { out += {char(i >> 8), char(i)}; };
    auto text = [](const std::string& s) {
        std::string marker = s.size() < 15 ? std::string(1, char(0x50 | s.size()))
                                           : std::string("\x5F\x11", 2) + char(s.size() >> 8) + char(s.size());
        return marker + s;
    };
    auto dictionaryOf = [&](std::size_t n, std::size_t firstKey, auto valueOf) {
        std::string d = std::string("\xDF\x11", 2) + char(n >> 8) + char(n);
        for (std::size_t i = 0; i < n; ++i) ref(d, firstKey + i);
        for (std::size_t i = 0; i < n; ++i) ref(d, valueOf(i));
        return d;
    };
    // Objects: 0 the top record; then its keys; then its values (the texts, then the records);
    // then the records' keys; last the one value every record's key holds.
    const std::size_t topKeys = texts.size() + std::size_t(records);
    const std::size_t firstTopKey = 1, firstTopValue = firstTopKey + topKeys;
    const std::size_t firstRecordKey = firstTopValue + topKeys, value = firstRecordKey + kKeys;
    objects.push_back(dictionaryOf(topKeys, firstTopKey, [&](std::size_t i) { return firstTopValue + i; }));
    for (const auto& [key, ignored] : texts) objects.push_back(text(key));
    for (int r = 0; r < records; ++r) objects.push_back(text("record " + std::to_string(r)));
    for (const auto& [ignored, v] : texts) objects.push_back(text(v));
    for (int r = 0; r < records; ++r) objects.push_back(dictionaryOf(kKeys, firstRecordKey, [&](std::size_t) { return value; }));
    for (int k = 0; k < kKeys; ++k) {
        std::string key = "key " + std::to_string(k);
        objects.push_back(text(key + std::string(100 - key.size(), '.')));
    }
    objects.push_back("\x09");  // true

    std::string file = "bplist00";
    std::vector<std::uint32_t> offsets;
    for (const std::string& o : objects) {
        offsets.push_back(std::uint32_t(file.size()));
        file += o;
    }
    const std::uint64_t table = file.size();
    for (const std::uint32_t o : offsets) file += {char(o >> 24), char(o >> 16), char(o >> 8), char(o)};
    auto be64 = [&](std::uint64_t v) {
        for (int shift = 56; shift >= 0; shift -= 8) file += char(v >> shift);
    };
    file += std::string(6, '\0') + "\x04\x02";  // 4-byte offsets, 2-byte references
    be64(objects.size());
    be64(0);
    be64(table);
    return file;
}

}  // namespace yftest

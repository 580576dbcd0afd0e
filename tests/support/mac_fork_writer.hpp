// Writes Mac resource forks for tests, in both places Linux keeps them: an AppleDouble sidecar
// "._NAME" and the "user.com.apple.ResourceFork" attribute (ext4 caps a value near 4 KB).
#pragma once

#include <sys/xattr.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace yftest {

struct ForkResource {
    std::string type;  // four characters
    std::int16_t id;
    std::string data;
};

inline void putU16(std::string& s, std::uint32_t v) {
    s += static_cast<char>(v >> 8 & 0xFF);
    s += static_cast<char>(v & 0xFF);
}
inline void putU32(std::string& s, std::uint32_t v) {
    putU16(s, v >> 16);
    putU16(s, v & 0xFFFF);
}

// A fork laid out as the Resource Manager writes one: 16-byte header, the rest of the first 256
// bytes reserved, the data, then the map (header, type list, reference lists, empty name list).
inline std::string resourceFork(const std::vector<ForkResource>& resources) {
    constexpr std::uint32_t dataOffset = 256;
    std::string data;
    std::vector<std::uint32_t> dataOffsets;
    for (const auto& r : resources) {
        dataOffsets.push_back(static_cast<std::uint32_t>(data.size()));
        putU32(data, static_cast<std::uint32_t>(r.data.size()));
        data += r.data;
    }
    std::vector<std::string> types;
    for (const auto& r : resources)
        if (std::find(types.begin(), types.end(), r.type) == types.end()) types.push_back(r.type);

    std::string typeList, references;
    putU16(typeList, static_cast<std::uint32_t>(types.size() - 1));
    const std::uint32_t referencesStart = 2 + 8 * static_cast<std::uint32_t>(types.size());
    for (const auto& type : types) {
        typeList += type;
        std::uint32_t count = 0;
        const auto offset = referencesStart + static_cast<std::uint32_t>(references.size());
        for (std::size_t i = 0; i < resources.size(); ++i) {
            if (resources[i].type != type) continue;
            ++count;
            putU16(references, static_cast<std::uint16_t>(resources[i].id));
            putU16(references, 0xFFFF);                  // no name
            putU32(references, dataOffsets[i]);          // attributes 0, then 24-bit offset
            putU32(references, 0);                       // handle slot
        }
        putU16(typeList, count - 1);
        putU16(typeList, offset);
    }
    const std::string mapBody = typeList + references;
    const auto mapOffset = dataOffset + static_cast<std::uint32_t>(data.size());
    const auto mapLength = 28 + static_cast<std::uint32_t>(mapBody.size());

    std::string header;
    putU32(header, dataOffset);
    putU32(header, mapOffset);
    putU32(header, static_cast<std::uint32_t>(data.size()));
    putU32(header, mapLength);

    std::string map = header;
    putU32(map, 0);                                        // next map handle
    putU16(map, 0);                                        // file reference number
    putU16(map, 0);                                        // attributes
    putU16(map, 28);                                       // type list offset
    putU16(map, mapLength);                                // name list offset (empty list)
    map += mapBody;

    std::string fork = header;
    fork.resize(dataOffset, '\0');
    return fork + data + map;
}

// An AppleDouble (version 2) file holding Finder info and the given fork.
inline std::string appleDouble(const std::string& fork) {
    std::string s;
    putU32(s, 0x00051607);
    putU32(s, 0x00020000);
    s.append(16, '\0');
    putU16(s, 2);
    const std::uint32_t finderInfoOffset = 26 + 2 * 12;
    putU32(s, 9);
    putU32(s, finderInfoOffset);
    putU32(s, 32);
    putU32(s, 2);
    putU32(s, finderInfoOffset + 32);
    putU32(s, static_cast<std::uint32_t>(fork.size()));
    s.append(32, '\0');
    return s + fork;
}

inline std::filesystem::path appleDoubleSidecar(const std::filesystem::path& file) {
    return file.parent_path() / ("._" + file.filename().string());
}

inline void writeAppleDoubleSidecar(const std::filesystem::path& file, const std::string& fork) {
    writeFile(appleDoubleSidecar(file), appleDouble(fork));
}

// False when the file system takes no user attributes (the caller skips then).
inline bool setResourceForkAttribute(const std::filesystem::path& file, const std::string& fork) {
    return ::setxattr(file.c_str(), "user.com.apple.ResourceFork", fork.data(), fork.size(), 0) == 0;
}

}  // namespace yftest

#include "platform/foundation/property_list.hpp"

#include "platform/foundation/file_io.hpp"
#include "platform/foundation/property_list_formats.hpp"

namespace platform {

namespace fs = std::filesystem;

std::optional<Value> propertyListFromData(std::string_view bytes) {
    if (bytes.substr(0, plist_detail::kBinaryMagic.size()) == plist_detail::kBinaryMagic)
        return plist_detail::readBinary(bytes);
    return plist_detail::readXML(bytes);
}

std::optional<Value> propertyListFromFile(const fs::path& path, std::uint64_t maxBytes) {
    auto bytes = readWholeFile(path, maxBytes);
    if (!bytes) return std::nullopt;
    return propertyListFromData(*bytes);
}

std::optional<Dictionary> dictionaryFromPropertyListFile(const fs::path& path, std::uint64_t maxBytes) {
    auto root = propertyListFromFile(path, maxBytes);
    if (!root || !root->dictionary()) return std::nullopt;
    return *root->dictionary();
}

std::optional<std::string> dataFromPropertyList(const Value& root, PropertyListFormat format) {
    return format == PropertyListFormat::XML ? plist_detail::writeXML(root) : plist_detail::writeBinary(root);
}

bool writePropertyListFile(const Value& root, const fs::path& path, PropertyListFormat format) {
    // Replaced in one step, so that a reader never sees half a file and a failed write leaves the
    // old one in place; a replaced file keeps its permissions (a private preferences file stays
    // private).
    auto bytes = dataFromPropertyList(root, format);
    return bytes && writeFileAtomically(path, *bytes);
}

}  // namespace platform

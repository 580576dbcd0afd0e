/*
 * Builds the update-service address. The host is the plugin info dictionary's entry when it passes
 * isPlainHost, else the built-in one. The query values are the same dictionary's entries as
 * YFObjectDescription writes them, plus the system version in hexadecimal and the native byte
 * order. The XML and HTTP forms append fixed parameters to the base address, and YFUpdateURLString
 * fetches the info dictionary twice, once directly and once through YFUpdateHost.
 */
#include "generator/update_link.hpp"

#include <bit>
#include <cstdio>
#include <string_view>

#include "generator/installation.hpp"
#include "platform/system/system_facts.hpp"

namespace {

constexpr std::string_view kDefaultUpdateHost = "updates.example.com";
constexpr std::string_view kUpdatePath = "/cgi-bin/software/softwareupdate.cgi";
// What the platform's formatting writes for an absent object.
constexpr std::string_view kMissing = "(null)";

// Accepts letters, digits, dots and hyphens, not leading with a dot or hyphen, optionally followed
// by a colon and one to five digits. "host:8080" passes; "a:", "a:b:c" and "x/y" fail.
bool isPlainHost(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    const std::size_t colon = host.find(':');
    const std::string_view name = host.substr(0, colon);
    if (name.empty() || name.front() == '.' || name.front() == '-') return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
        if (!ok) return false;
    }
    if (colon == std::string_view::npos) return true;
    const std::string_view port = host.substr(colon + 1);
    if (port.empty() || port.size() > 5) return false;
    for (char c : port)
        if (c < '0' || c > '9') return false;
    return true;
}

// A missing dictionary and a missing key both come out as "(null)".
std::string describe(const platform::Dictionary* info, std::string_view key) {
    return YFObjectDescription(info ? info->get(key) : nullptr);
}

}  // namespace

std::string YFObjectDescription(const platform::Value* value) {
    if (!value) return std::string(kMissing);
    // Any value that has text is returned verbatim before its kind is looked at.
    if (const std::string* text = value->string()) return *text;
    switch (value->kind()) {
        case platform::Value::Kind::Bool:
        case platform::Value::Kind::Int32:
        case platform::Value::Kind::Int64:
        case platform::Value::Kind::UInt16:
            return std::to_string(value->longLongValue());
        // Unsigned 64-bit values take their own conversion so values above the signed maximum are
        // not written as negative.
        case platform::Value::Kind::UInt64:
            return std::to_string(value->unsignedLongLongValue());
        case platform::Value::Kind::Float:
        case platform::Value::Kind::Double: {
            char buf[64];
            // Six significant digits: 1.5 gives "1.5", 1234567 gives "1.23457e+06".
            std::snprintf(buf, sizeof buf, "%g", value->doubleValue());
            return buf;
        }
        default:
            return std::string(kMissing);
    }
}

namespace {

std::string systemVersionCode() {
    std::int32_t response = 0;
    // A failed query is written like a missing value.
    if (platform::Gestalt(platform::gestaltSystemVersion, &response) != platform::noErr) return std::string(kMissing);
    char buf[16];
    // Uppercase hexadecimal without prefix: a response of 4200 is written "1068".
    std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(static_cast<std::uint32_t>(response)));
    return buf;
}

}  // namespace

std::string YFUpdateHost() {
    if (const auto info = YFPluginInfoDictionary()) {
        if (const std::string* host = info->string("YFUpdateHost"); host && isPlainHost(*host)) return *host;
    }
    return std::string(kDefaultUpdateHost);
}

std::string YFUpdateURLString() {
    const auto info = YFPluginInfoDictionary();
    return YFUpdateURLStringWithInfo(info.get(), YFUpdateHost());
}

std::string YFUpdateURLStringWithInfo(const platform::Dictionary* record, std::string_view host) {
    // Fixed at build time from the target's endianness.
    const char* byteOrder = std::endian::native == std::endian::little ? "little" : "big";

    std::string url = "http://" + std::string(host) + std::string(kUpdatePath) + "?";
    url += "su_ver=1.0";
    url += "&app=" + describe(record, "CFBundleName");
    url += "&ver=" + describe(record, "CFBundleShortVersionString");
    url += "&rel=" + describe(record, "BKReleaseVersion");
    url += "&stage=" + describe(record, "BKReleaseStage");
    url += "&plat=MacOSX";
    url += "&os_ver=" + systemVersionCode();
    url += "&end=" + std::string(byteOrder);
    url += "&lang=en";

    std::string escaped;
    escaped.reserve(url.size() + 16);
    for (char c : url) {
        // Blanks are escaped only after the whole query is assembled, so a name "My App" appears
        // as "My%20App".
        if (c == ' ') escaped += "%20";
        else escaped += c;
    }
    return escaped;
}

// Appended after escaping; the suffix holds no blanks, so nothing is lost.
std::string YFUpdateURLStringForXML() { return YFUpdateURLString() + "&form=XML"; }

std::string YFUpdateURLStringForHTTP() { return YFUpdateURLString() + "&form=HTTP&ref=quicklook"; }

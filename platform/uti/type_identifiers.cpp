/*
 * Maps file name extensions to type identifiers and identifiers to descriptions, and from those
 * works out a file's content type and kind text. Every lookup calls declaredTypes, which rebuilds
 * the list from the installed generator bundles and then appends the built-in table. The first
 * matching declaration wins, so a bundle can override a built-in row. contentTypeOfFile first
 * checks that the path exists and then turns the extension into an identifier; kindOfFile turns
 * that identifier into text. An extension that nothing declares gets a dynamic identifier encoded
 * from its tag text.
 */
#include "platform/uti/type_identifiers.hpp"

#include <system_error>

#include "platform/foundation/bundle.hpp"
#include "platform/foundation/generator_search_path.hpp"

namespace platform {

namespace fs = std::filesystem;

namespace {

struct BuiltinType {
    std::string_view identifier;
    std::string_view description;
    std::initializer_list<std::string_view> extensions;
};

// Consulted after every bundle, so a bundle may redeclare any of these.
const BuiltinType kBuiltinTypes[] = {
    {"com.adobe.pdf", "PDF document", {"pdf"}},
    {"public.png", "PNG image", {"png"}},
    {"public.jpeg", "JPEG image", {"jpg", "jpeg", "jpe"}},
    {"public.tiff", "TIFF image", {"tif", "tiff"}},
    {"com.compuserve.gif", "GIF image", {"gif"}},
    {"com.microsoft.bmp", "Windows BMP image", {"bmp"}},
    {"public.jpeg-2000", "JPEG 2000 image", {"jp2"}},
    {"com.apple.pict", "PICT image", {"pict", "pct"}},
    {"com.adobe.postscript", "PostScript document", {"ps"}},
    {"public.html", "HTML text", {"html", "htm"}},
    {"public.xml", "XML text", {"xml"}},
    {"public.plain-text", "Plain text document", {"txt", "text"}},
};

// Only the ASCII letters A to Z are folded, so other bytes, UTF-8 ones included, must match
// exactly; strings of different lengths never match.
bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Appends one declaration per entry under key. Entries that are not dictionaries, or that lack a
// non-empty UTTypeIdentifier, are skipped, and non-text extension items are dropped. A missing key
// appends nothing.
void appendDeclarations(const Dictionary& info, std::string_view key, std::vector<TypeDeclaration>& out) {
    const Array* list = info.array(key);
    if (!list) return;
    for (const Value& entry : *list) {
        const Dictionary* d = entry.dictionary();
        const std::string* identifier = d ? d->string("UTTypeIdentifier") : nullptr;
        if (!identifier || identifier->empty()) continue;
        TypeDeclaration decl{*identifier, std::nullopt, {}};
        if (const std::string* description = d->string("UTTypeDescription")) decl.description = *description;
        if (const Dictionary* tags = d->dictionary("UTTypeTagSpecification")) {
            if (const Value* ext = tags->get("public.filename-extension")) {
                // A single extension may stand as a text instead of a list.
                if (ext->string()) decl.extensions.push_back(*ext->string());
                if (const Array* exts = ext->array())
                    for (const Value& e : *exts)
                        if (e.string()) decl.extensions.push_back(*e.string());
            }
        }
        out.push_back(std::move(decl));
    }
}

}  // namespace

// For each bundle, exported declarations come before imported ones; bundles that fail to open are
// skipped. Nothing is cached, so each call reads the bundles again.
std::vector<TypeDeclaration> declaredTypes() {
    std::vector<TypeDeclaration> types;
    for (const auto& path : installedGeneratorBundles()) {
        auto bundle = Bundle::bundleWithPath(path);
        if (!bundle) continue;
        appendDeclarations(bundle->infoDictionary(), "UTExportedTypeDeclarations", types);
        appendDeclarations(bundle->infoDictionary(), "UTImportedTypeDeclarations", types);
    }
    for (const auto& b : kBuiltinTypes)
        types.push_back({std::string(b.identifier), std::string(b.description),
                         std::vector<std::string>(b.extensions.begin(), b.extensions.end())});
    return types;
}

// Reads the text as a stream of eight bits per byte and emits one alphabet letter per five bits.
// For "a" (01100001), the bits 01100 = 12 give q, and the three leftover bits 001 are padded to
// 00100 = 4, giving e, so the result is dyn.aqe. Empty text gives just dyn.a.
std::string dynamicIdentifierForTags(std::string_view tags) {
    static constexpr char kAlphabet[] = "abcdefghkmnpqrstuvwxyz0123456789";
    std::string out = "dyn.a";
    unsigned buffer = 0;
    int bits = 0;
    for (unsigned char c : tags) {
        buffer = (buffer << 8) | c;
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            out += kAlphabet[(buffer >> bits) & 31];
        }
        // Drops the bits already emitted, so at most four leftover bits wait for the next byte and
        // the buffer stays far below overflow; with no bits left the mask is zero.
        buffer &= (1u << bits) - 1;
    }
    if (bits > 0) out += kAlphabet[(buffer << (5 - bits)) & 31];
    return out;
}

std::string dynamicIdentifierForExtension(std::string_view extension) {
    return dynamicIdentifierForTags("?0=6:1=" + std::string(extension));
}

// The search follows declaredTypes order, so a bundle's row beats the built-in row; "JPG" matches
// the built-in jpg. With no match, the dynamic identifier keeps the extension's letter case.
std::string preferredIdentifierForExtension(std::string_view extension) {
    for (const auto& type : declaredTypes())
        for (const auto& ext : type.extensions)
            if (equalsIgnoringASCIICase(ext, extension)) return type.identifier;
    return dynamicIdentifierForExtension(extension);
}

std::optional<std::string> descriptionForIdentifier(std::string_view identifier) {
    for (const auto& type : declaredTypes())
        if (type.identifier == identifier && type.description) return type.description;
    return std::nullopt;
}

// fs::status follows symbolic links, so a dangling link or a status error gives no type.
// path::extension keeps the dot and is empty for names like .profile, so a length of one or less
// (no extension, or a trailing dot) means plain data.
std::optional<std::string> contentTypeOfFile(const fs::path& path) {
    std::error_code ec;
    auto status = fs::status(path, ec);
    if (ec || !fs::exists(status)) return std::nullopt;
    if (fs::is_directory(status)) return std::string("public.folder");
    auto ext = path.extension().string();
    if (ext.size() <= 1) return std::string("public.data");
    return preferredIdentifierForExtension(std::string_view(ext).substr(1));
}

// The ordinary lookup runs first so that a missing file still gives nothing. The preferred
// bundle's own declarations are searched next, and only a match there replaces the ordinary
// answer.
std::optional<std::string> contentTypeOfFile(const fs::path& path, const fs::path& preferredBundle) {
    auto fallback = contentTypeOfFile(path);
    if (!fallback) return std::nullopt;
    const auto ext = path.extension().string();
    auto bundle = Bundle::bundleWithPath(preferredBundle);
    if (ext.size() <= 1 || !bundle) return fallback;
    std::vector<TypeDeclaration> types;
    appendDeclarations(bundle->infoDictionary(), "UTExportedTypeDeclarations", types);
    appendDeclarations(bundle->infoDictionary(), "UTImportedTypeDeclarations", types);
    for (const auto& type : types)
        for (const auto& e : type.extensions)
            if (equalsIgnoringASCIICase(e, std::string_view(ext).substr(1))) return type.identifier;
    return fallback;
}

// Folder is checked before descriptions. public.data and dynamic identifiers have no built-in
// description, so they end as Document unless a bundle describes them.
std::optional<std::string> kindOfFile(const fs::path& path) {
    auto type = contentTypeOfFile(path);
    if (!type) return std::nullopt;
    if (*type == "public.folder") return std::string("Folder");
    if (auto description = descriptionForIdentifier(*type)) return description;
    return std::string("Document");
}

std::optional<std::string> LSCopyKindStringForURL(const URL& url) {
    // Only a file URL has a path that can be inspected.
    if (!url.isFileURL()) return std::nullopt;
    return kindOfFile(url.path());
}

}  // namespace platform

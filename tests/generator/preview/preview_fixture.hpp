// A preview request run in this process, under a home folder of its own (settings, appearance),
// with the system facts at their defaults, against a generator bundle made for the test.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "generator/plugin_frame.hpp"
#include "platform/quicklook/requests.hpp"
#include "support/document_fixtures.hpp"
#include "support/xmp_packet.hpp"
#include "support/request_time_limits.hpp"
#include "support/test_support.hpp"

namespace yfpreview {

namespace fs = std::filesystem;

inline constexpr const char* kAI = "com.adobe.illustrator.ai-image";
inline constexpr const char* kInDesign = "com.adobe.indesign-document";
inline constexpr const char* kINX = "com.adobe.indesign-interchange";
inline constexpr const char* kEPS = "com.adobe.encapsulated-postscript";
inline constexpr const char* kASE = "com.adobe.ase-file";

using yftest::appendTo;
using yftest::pdfWithPages;
using yftest::xmpPacket;

// An Illustrator file with PDF content: the pages, then the packet (found by packet scanning).
inline std::string illustratorFile(int pages, const std::string& xmpBody = {}) {
    return pdfWithPages(pages) + "\n" + xmpPacket("<dc:format>application/pdf</dc:format>" + xmpBody) + "\n";
}

// Text that would change the page if it went in as it stands: markup, quotes of both kinds, a
// row block's closing marker and comment markers of later steps. Written into every document field
// that can reach the page (XML-escaped in the packet).
inline const std::string kHostile =
    "<script>document.body.dataset.pwned=1</script>\"'><img src=x onerror=\"document.body.dataset.pwned=2\">"
    "</yf_fontRow>/*yf_useLoupe*/<yf_fileName/>cid:x";
inline std::string xmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}
// Packet pieces: an element with its text, a structured list item, an ordered list.
inline std::string el(const std::string& name, const std::string& text) {
    return "<" + name + ">" + text + "</" + name + ">";
}
inline std::string li(const std::string& fields) { return "<rdf:li rdf:parseType=\"Resource\">" + fields + "</rdf:li>"; }
inline std::string seq(const std::string& name, const std::string& items) {
    return "<" + name + "><rdf:Seq>" + items + "</rdf:Seq></" + name + ">";
}

// An Illustrator file with one page whose packet carries kHostile in its page size unit, fonts,
// plate names, swatch group and swatch names and linked file paths.
inline std::string hostileIllustratorFile() {
    const std::string h = xmlEscaped(kHostile);
    return illustratorFile(
        1, "<xmpTPg:MaxPageSize stDim:w=\"612\" stDim:h=\"792\" stDim:unit=\"" + h + "\"/>" +
               seq("xmpTPg:Fonts", li(el("stFnt:fontName", h) + el("stFnt:fontFamily", h) + el("stFnt:fontFace", h) +
                                      el("stFnt:fontType", h) + el("stFnt:fontFileName", h))) +
               seq("xmpTPg:PlateNames", "<rdf:li>Cyan</rdf:li><rdf:li>" + h + "</rdf:li>") +
               seq("xmpTPg:SwatchGroups",
                   li(el("xmpG:groupName", h) + el("xmpG:groupType", "0") +
                      seq("xmpG:Colorants", li(el("xmpG:swatchName", h) + el("xmpG:mode", "RGB") +
                                               el("xmpG:type", "SPOT") + el("xmpG:red", "10") + el("xmpG:green", "20") +
                                               el("xmpG:blue", "30"))))) +
               seq("xmpMM:Manifest", li(el("stMfs:linkForm", "EmbedByReference") +
                                        "<stMfs:reference rdf:parseType=\"Resource\">" +
                                        el("stRef:filePath", "/tmp/" + h + ".psd") + "</stMfs:reference>")));
}
// A file name that is markup too (no slash can stand in one).
inline const std::string kHostileFileName = "<img src=x onerror=\"document.body.dataset.pwned=3\"> 'quoted' & more.ai";

// "<key>name</key>" followed by an XML property list value, for settings files.
struct PlistEntry {
    std::string key;
    std::string value;  // e.g. "<true/>", "<integer>2</integer>", "<string>Gray</string>"
};
inline std::string plist(const std::vector<PlistEntry>& entries) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
    for (const auto& e : entries) s += "<key>" + e.key + "</key>" + e.value;
    return s + "</dict></plist>\n";
}

struct PreviewRun {
    bool hasResult = false;
    std::string page;
    platform::Dictionary properties;
    std::vector<std::string> attachmentNames;  // in the order they were made
    const platform::Dictionary* attachment(const std::string& name) const {
        const platform::Dictionary* list = properties.dictionary(platform::kQLPreviewPropertyAttachmentsKey);
        return list ? list->dictionary(name) : nullptr;
    }
};

class PreviewTest : public ::testing::Test {
protected:
    // For the requests made here and those of qlmanage, which the end-to-end tests run.
    yftest::ScopedRequestTimeLimits limits;
    yftest::TempDir dir;
    yftest::ScopedEnv home{"HOME", dir.path().c_str()};
    yftest::ScopedEnv version{"MACOS_VERSION", nullptr}, versionText{"MACOS_VERSION_TEXT", nullptr},
        appKit{"MACOS_APPKIT_VERSION", nullptr}, gestalt{"MACOS_GESTALT_SYSV", nullptr}, screen{"MACOS_SCREEN", nullptr};
    // The built bundle declares the document types, so kind texts come out as users see them.
    yftest::ScopedEnv searchPath{"QL_GENERATOR_PATH", yftest::bundleDir().parent_path().c_str()};

    void SetUp() override { fs::create_directories(dir / "Library/Preferences"); }

    void settings(const std::vector<PlistEntry>& entries) {
        yftest::writeFile(dir / "Library/Preferences/com.carrowby.Carrowby.plist", plist(entries));
    }
    void darkAppearance() {
        yftest::writeFile(dir / "Library/Preferences/.GlobalPreferences.plist",
                          plist({{"AppleInterfaceStyle", "<string>Dark</string>"}}));
    }
    fs::path file(const std::string& name, const std::string& bytes) {
        fs::path p = dir / name;
        yftest::writeFile(p, bytes);
        return p;
    }
    // A bundle holding this template (none: no template), a version and two interface images.
    fs::path bundle(const std::optional<std::string>& page) {
        const fs::path b = dir / ("Test" + std::to_string(bundles_++) + ".qlgenerator");
        fs::create_directories(b / "Contents/Resources");
        yftest::writeFile(b / "Contents/Info.plist",
                          plist({{"CFBundleShortVersionString", "<string>6.1 \"beta\"</string>"}}));
        if (page) yftest::writeFile(b / "Contents/Resources/MainPreview6.html", *page);
        for (const char* png : {"infoIcon-Fonts.png", "infoIcon-Fonts_Dark.png", "AppIconMono512.png"})
            yftest::writeFile(b / "Contents/Resources" / png, std::string("png:") + png);
        return b;
    }

    PreviewRun preview(const fs::path& document, const char* type, const fs::path& bundlePath) {
        platform::RequestDescription d{platform::URL::fileURL(document.string()),
                                       type ? std::optional<std::string>(type) : std::nullopt, {}, bundlePath};
        platform::QLPreviewRequest request(d);
        const platform::URL url = d.url;
        ::testing::internal::CaptureStdout();  // the metadata reader's lines
        EXPECT_EQ(GeneratePreviewForURL(nullptr, &request, &url, type, &d.options), 0);
        ::testing::internal::GetCapturedStdout();
        PreviewRun r;
        r.hasResult = request.data().has_value();
        if (!r.hasResult) return r;
        EXPECT_EQ(request.contentType(), platform::kUTTypeHTML);
        r.page = *request.data();
        r.properties = request.properties();
        if (const auto* list = r.properties.dictionary(platform::kQLPreviewPropertyAttachmentsKey))
            r.attachmentNames = list->keys();
        return r;
    }

private:
    int bundles_ = 0;
};

// The page of a template written "name=marker" a line: each value by its name.
inline std::map<std::string, std::string> valuesOf(const std::string& page) {
    std::map<std::string, std::string> values;
    std::size_t start = 0;
    while (start < page.size()) {
        std::size_t end = page.find('\n', start);
        if (end == std::string::npos) end = page.size();
        const std::string line = page.substr(start, end - start);
        if (const std::size_t eq = line.find('='); eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
        start = end + 1;
    }
    return values;
}

}  // namespace yfpreview

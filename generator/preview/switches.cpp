/*
 * Writes the page's last script switches and its interface image attachments from what the earlier
 * steps left in the state. Small pieces work out single values: visibility tests, the loupe and
 * spread-mode words, interface image names and number text. The three writers then put those
 * values at their markers. YFWriteSwitches reads the font, image and colour lists, so it relies on
 * the row blocks having run, and YFWriteSpreadMode reads the kind text the facts wrote.
 */
#include "generator/preview/switches.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "generator/preview/html_escaping.hpp"
#include "generator/settings.hpp"
#include "generator/text_functions.hpp"
#include "inspection/document_types.hpp"
#include "inspection/process_plates.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/system/system_facts.hpp"

namespace {

// In page order. The application icon has no dark form: the page shows it in light mode only.
constexpr std::string_view kInterfaceImages[] = {
    "infoIcon-ShowAll",          "infoIcon-ShowNone",        "infoIcon-Fonts",
    "infoIcon-Images",           "infoIcon-Colors",          "infoIcon-Settings",
    "imageHUDZoomIn",            "imageHUDZoomEqual",        "imageHUDZoomOut",
    "AppIconMono512",            "spreadMode-single",        "spreadMode-left",
    "spreadMode-right",          "infoRowIcon-Show",         "fontTypeIcon16OpenType",
    "fontTypeIcon16TrueType",    "fontTypeIcon16Type1",      "fontTypeIcon16Unknown",
    "colorSpaceIcon16RGB",       "colorSpaceIcon16CMYK",     "colorSpaceIcon16GRAY",
    "colorSpaceIcon16LAB",       "colorTypeIcon16PROCESS",   "colorTypeIcon16GLOBAL",
    "colorTypeIcon16SPOT",       "unknownIcon16",
};
constexpr std::string_view kLightOnlyImage = "AppIconMono512";
// The systems whose Quick Look web view loads "cid:" pictures from the bundle this way.
constexpr std::string_view kSystemsWithInterfaceImages[] = {" 10.9", " 10.10", " 10.11", " 10.12", " 10.13", " 10.14"};
// This is compared with the floor of the AppKit version. 1038.36 floors to 1038 and keeps the
// loupe; anything flooring to 1039 or more clears it.
constexpr double kLastAppKitWithLoupe = 1038;
// Interface images are small pictures; a larger file in the bundle is not one.
constexpr std::size_t kMaxInterfaceImageBytes = 8u << 20;

bool settingOn(const platform::Dictionary& settings, std::string_view key) {
    const platform::Value* v = settings.get(key);
    return v && v->boolValue();
}

std::int32_t settingInteger(const platform::Dictionary& settings, std::string_view key) {
    const platform::Value* v = settings.get(key);
    return v ? v->intValue() : 0;
}

std::size_t itemCount(const std::optional<platform::Array>& list) { return list ? list->size() : 0; }

// Gives, for example, setElementVisible( 'sectionFonts',  true  ); with the spaces as written.
std::string visibility(std::string_view elementId, bool visible) {
    return "setElementVisible( '" + std::string(elementId) + "', " + (visible ? " true " : " false ") + " );";
}

// A number setting as "%@" writes a number. A stored text is read as a number rather than written
// as it stands: the value lands in the page's script.
std::string numberText(const platform::Value* v) {
    if (!v) return {};
    if (v->kind() == platform::Value::Kind::Float || v->kind() == platform::Value::Kind::Double) {
        const double d = v->doubleValue();
        // Infinity and NaN would print as inf or nan, which the script cannot read as numbers, so
        // they become 0.
        if (!std::isfinite(d)) return "0";
        char buf[64];
        // %g keeps six significant digits: 256.0 writes 256, and 1234567.0 writes 1.23457e+06.
        std::snprintf(buf, sizeof buf, "%g", d);
        return buf;
    }
    // Unsigned values past the signed range keep their digits this way. Every other kind, text and
    // booleans included, goes through longLongValue.
    if (v->kind() == platform::Value::Kind::UInt64) return std::to_string(v->unsignedLongLongValue());
    return std::to_string(v->longLongValue());
}

bool hasPlates(const std::optional<platform::Array>& colors) {
    if (!colors) return false;
    return std::any_of(colors->begin(), colors->end(), [](const platform::Value& entry) {
        const platform::Dictionary* d = entry.dictionary();
        const std::string* segment = d ? d->string(YFColorantSegmentKey) : nullptr;
        return segment && (*segment == YFColorantSegmentPlate || *segment == YFColorantSegmentPlateAndColor);
    });
}

}  // namespace

std::vector<std::string> YFInterfaceImageNames(bool darkMode) {
    std::vector<std::string> names;
    for (std::string_view base : kInterfaceImages) {
        if (darkMode && base == kLightOnlyImage) continue;
        names.push_back(std::string(base) + (darkMode ? "_Dark.png" : ".png"));
    }
    return names;
}

bool YFSystemTakesInterfaceImages(std::optional<std::string_view> fullVersionText) {
    if (!fullVersionText) return false;
    // This is a substring test on the forms with a leading space. "Version 10.14.6 (Build 18G103)"
    // contains " 10.14" and qualifies.
    return std::any_of(std::begin(kSystemsWithInterfaceImages), std::end(kSystemsWithInterfaceImages),
                       [&](std::string_view v) { return fullVersionText->find(v) != std::string_view::npos; });
}

bool YFFileUsageVisible(const YFPreviewState& s) {
    // Both tests must hold. With empty lists and a total page count of 1, the first test passes
    // but the second fails, so the area is hidden; a total of 3 passes both.
    const bool sectionsWanted = s.showFonts || s.showImageLinks || s.showColorSwatches || s.totalPageCount > 0;
    const bool somethingToShow = itemCount(s.fontList) + itemCount(s.imageList) + itemCount(s.colorList) > 0 ||
                                 s.totalPageCount > 1 || s.renderedPageCount() > 1;
    return sectionsWanted && somethingToShow;
}

std::string_view YFLoupeValue(const platform::Dictionary& settings, std::string_view documentPath,
                              double appKitVersionNumber) {
    bool loupe = settingOn(settings, YFPUseLoupe);
    // The extension is compared in lower case, so a file named Swatches.ASE also turns the loupe
    // off.
    std::string extension = std::filesystem::path(documentPath).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".ase") loupe = false;
    if (std::floor(appKitVersionNumber) > kLastAppKitWithLoupe) loupe = false;
    // The page's variable reads the other way round: it is set where the setting ends up cleared.
    return loupe ? "false" : "true";
}

std::string_view YFSpreadModeWord(std::optional<std::string_view> kindText, const platform::Dictionary& settings) {
    if (!kindText) return "none";
    std::string_view key;
    // Illustrator is tested first, so a kind text naming both uses the Illustrator setting. A kind
    // naming neither gives none without reading any setting.
    if (kindText->find("Illustrator") != std::string_view::npos) key = CBPrefIllustratorSpreadMode;
    else if (kindText->find("InDesign") != std::string_view::npos) key = CBPrefInDesignSpreadMode;
    else return "none";
    // A missing setting reads as 0 and gives none. With the default values in settings.cpp,
    // InDesign (1) gives left and Illustrator (0) gives none.
    switch (settingInteger(settings, key)) {
        case 1: return "left";
        case 2: return "right";
        default: return "none";
    }
}

void YFWriteSwitches(YFPreviewState& s) {
    s.replace("/*yf_fileInfoVisibility*/", "showFileInfo = true;");
    s.replace("/*yf_pageInfoVisibility*/", "showPageInfo = true;");
    s.replace("/*yf_fileUsageVisibility*/",
              YFFileUsageVisible(s) ? "setFileUsageVisible( true );" : "setFileUsageVisible( false );");
    // The section shows for any PDF page count of 1 or more, or for more than one rendered image.
    // One rendered image with a count of 0 hides it.
    s.replace("/*yf_pagesVisibility*/",
              visibility("sectionPages", s.totalPageCount >= 1 || s.renderedPageCount() > 1));
    s.replace("/*yf_fontsVisibility*/", visibility("sectionFonts", itemCount(s.fontList) > 0));
    s.replace("/*yf_imagesVisibility*/", visibility("sectionImages", itemCount(s.imageList) > 0));
    s.replace("/*yf_colorsVisibility*/", visibility("sectionColors", itemCount(s.colorList) > 0));
    s.replace("/*yf_useLoupe*/",
              "useLoupe = " + std::string(YFLoupeValue(s.settings, s.path, platform::NSAppKitVersionNumber())) + ";");

    // The plate view of the colour section: its switch, its default segment, and whether it shows.
    const bool plates = hasPlates(s.colorList);
    s.replace("/*CBHasPlates*/", plates ? "true" : "false");
    // The default segment is written only when there are plates. A setting of 2 picks Color, and
    // any other value, the default 1 among them, picks Plate; without plates the marker is erased.
    s.replace("/*yf_colorSegment*/",
              plates ? std::optional<std::string>(settingInteger(s.settings, illustratorColorSwatchModeInPreview) == 2
                                                      ? "setColorSegment('Color');"
                                                      : "setColorSegment('Plate');")
                     : std::nullopt);
    // This is the reverse of the segment step: with plates the marker is erased and the control
    // stays, and without them the script hides it.
    s.replace("/*yf_colorInfoSegmentVisibility*/",
              plates ? std::nullopt
                     : std::optional<std::string>(
                           "document.getElementById('colorInfoSegment').style.display = 'none';"));

    std::string backgroundName = "None";
    // ASE documents always get None. Otherwise a stored text is used as it stands and any other
    // value as its number text, so a stored 2 writes '2'. The result is escaped because it sits
    // inside a single-quoted script string.
    if (!YFutiIsASE(s.type)) {
        const platform::Value* v = s.settings.get(imageBackgroundColorName);
        backgroundName = v && v->string() ? *v->string() : numberText(v);
    }
    s.replace("/*yf_setImageBackgroundColorName*/",
              "setPreviewBackgroundWithColorName('" + YFJavaScriptEscapedString(backgroundName) + "');");
    // These are fixed values: both pulse colours are fully transparent and configuration is
    // reported as not needed.
    s.replace("/*cb_settingsPulseColorDark*/", "rgba(0,0,0,0.0)");
    s.replace("/*cb_settingsPulseColorLight*/", "rgba(0,0,0,0.0)");
    s.replace("/*cb_needsConfiguration*/", "false");
    s.replace("/*CBPreviewMode*/", numberText(s.settings.get(CBPreviewMode)));
}

void YFAttachInterfaceImages(YFPreviewState& s) {
    if (!YFSystemTakesInterfaceImages(s.fullVersionText)) return;
    for (const std::string& name : YFInterfaceImageNames(s.darkMode)) {
        const std::string quoted = "\"" + name + "\"";
        // The quotes let only a whole quoted name match. A count of 0 means the page never refers
        // to that image, so nothing is read or attached for it.
        if (GWReplaceStringWithString(quoted, "\"cid:" + name + "\"", &s.page) == 0) continue;
        const auto path = s.bundle ? s.bundle->pathForResource(name, "") : std::nullopt;
        if (auto png = path ? platform::readWholeFile(*path, kMaxInterfaceImageBytes) : std::nullopt)
            s.attach(name, "image/png", *png);
    }
}

void YFWriteSpreadMode(YFPreviewState& s) {
    s.replace("/*cb_defaultSpreadMode*/", YFSpreadModeWord(s.kindText, s.settings));
}

/*
 * Fills the preview template's markers with the file's and the document's facts.
 * YFWriteFileAndPageFacts reads the preview state (path, info dictionary, settings, versions,
 * dark-mode texts, page counts) and the file's attributes, escapes each value for HTML or script,
 * and writes it through state.replace. YFWritePageScriptValues writes the page script's numbers,
 * among them the size lines that attaching the page images collected in state.pageSizeLines, so it
 * reads them only after that step has filled them. The small formatting helpers are public so the
 * tests can check each text alone.
 */
#include "generator/preview/facts.hpp"

#include <cmath>
#include <cstdio>

#include "generator/page_image_builder.hpp"
#include "generator/preview/html_escaping.hpp"
#include "generator/relative_additions.hpp"
#include "generator/settings.hpp"
#include "generator/text_functions.hpp"
#include "generator/update_link.hpp"
#include "inspection/document_info_keys.hpp"
#include "platform/system/system_facts.hpp"
#include "platform/uti/type_identifiers.hpp"

// Spelled exactly as the template writes it, since the update link replaces every occurrence of
// this text; with no update link the template's address stays.
const std::string_view kYFProductPageAddress = "http://www.example.com/software/yarrowfenpro.html?yf_updateURL";

namespace {

// Placed at the click monitor marker: it takes the key code from the event (or the window's event)
// and leaves the handler at once when any modifier key is held.
constexpr std::string_view kClickMonitor =
    "var code;if (!e) var e = window.event;if (e.keyCode) code = e.keyCode;else if (e.which) code = e.which;"
    "if ( e.metaKey || e.altKey || e.ctrlKey || e.shiftKey ) return;";
constexpr std::string_view kShortDoubleClickMessage = "Hold down &#8984; to prevent double-clicking";
constexpr std::string_view kLongDoubleClickMessage =
    "Click again to open document<br><small>Hold down &#8984; to prevent double-clicking</small>";
// Systems whose AppKit is newer than this open a previewed document on a double click by themselves.
constexpr double kLastAppKitWithoutDoubleClick = 1038;
// Written as doubleClickTime when the double-click warning setting is on; otherwise the page gets
// 0.
constexpr unsigned kDoubleClickMilliseconds = 1000;
// Shown for a date that neither the document nor the file system gives.
constexpr std::string_view kNoDate = "\u2014";

// Widens the value to long long to match a %lld pattern; text past 95 characters would be cut off,
// far beyond the patterns used here.
std::string format(const char* pattern, std::int64_t value) {
    char buf[96];
    std::snprintf(buf, sizeof buf, pattern, static_cast<long long>(value));
    return buf;
}

// Searching resumes after the inserted text, so a replacement that contains the searched text is
// not replaced again.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The label with its "%@" filled; a translation without one keeps its own text.
std::string labelled(std::string_view label, std::string_view value) {
    std::string out = platform::LocalizedString(label);
    if (const std::size_t at = out.find("%@"); at != std::string::npos) out.replace(at, 2, value);
    return out;
}

// A page size entry as the page rounds it: to three decimals through single precision.
double roundedPageSide(const platform::Value& v) {
    // Example: 595.2756 becomes about 595275.6 as a float, rounds to 595276 and gives 595.276; 612
    // stays 612.
    const float side = v.floatValue();
    const auto product = static_cast<float>(static_cast<double>(side) * 1000.0);
    return static_cast<double>(std::round(product)) / 1000.0;
}

}  // namespace

// None when Launch Services gives no kind text. The registered sign passes through HTML escaping
// unchanged as UTF-8 bytes, so it is swapped for its entity afterwards.
std::optional<std::string> YFKindTextForURL(const platform::URL& url) {
    const auto kind = platform::LSCopyKindStringForURL(url);
    if (!kind) return std::nullopt;
    std::string text = YFHTMLEscapedString(*kind);
    replaceAll(text, "\u00AE", "&reg;");
    return text;
}

std::string YFPageCountText(std::int64_t totalPages) {
    if (totalPages < 1) return {};
    return format(totalPages == 1 ? "%lld Page" : "%lld Pages", totalPages);
}

std::string YFPageCountNote(std::int64_t totalPages, std::int64_t renderedPages) {
    char buf[96];
    // With no known total only the rendered count shows, e.g. 0 and 4 give " <small>(4
    // Previewed)</small>"; with neither count the note is empty.
    if (totalPages < 1) {
        if (renderedPages < 1) return {};
        std::snprintf(buf, sizeof buf, " <small>(%lld Previewed)</small>", static_cast<long long>(renderedPages));
    } else if (totalPages == renderedPages) {
        std::snprintf(buf, sizeof buf, " <small>(%lld)</small>", static_cast<long long>(totalPages));
    } else {
        std::snprintf(buf, sizeof buf, " <small>(%lld, %lld Previewed)</small>", static_cast<long long>(totalPages),
                      static_cast<long long>(renderedPages));
    }
    return buf;
}

std::string YFLargestPageSizeText(const platform::Dictionary* info) {
    // Each lookup tolerates a null info or a missing size record, so any gap ends in the empty
    // text.
    const platform::Dictionary* size = info ? info->dictionary(BKXMPMaxPageSizeKey) : nullptr;
    const platform::Value* w = size ? size->get(BKXMPMaxPageSizeWKey) : nullptr;
    const platform::Value* h = size ? size->get(BKXMPMaxPageSizeHKey) : nullptr;
    if (!w || !h) return {};
    char buf[96];
    std::snprintf(buf, sizeof buf, "%g x %g", roundedPageSide(*w), roundedPageSide(*h));
    std::string text = buf;
    // A unit entry that is not text still adds the line break, with nothing after it.
    if (const platform::Value* unit = size->get(BKXMPMaxPageSizeUnitKey)) {
        text += "<br/>";
        if (const std::string* s = unit->string()) text += YFHTMLEscapedString(*s);
    }
    return text;
}

std::optional<platform::Date> YFDocumentDate(const platform::Dictionary* info, std::string_view key,
                                             const std::optional<platform::Date>& fileDate) {
    // A value under the key that is not a date counts as absent, and the file system's date is
    // used.
    if (const platform::Value* v = info ? info->get(key) : nullptr; v && v->date()) return *v->date();
    return fileDate;
}

std::optional<std::string> YFDateText(const platform::Date& date, const platform::CalendarDate& today) {
    // Written in the zone that today is taken in (the user's: TZ, else /etc/localtime), so that
    // "Today" and the time shown agree; a date written in UTC and compared with the user's today
    // read "Tomorrow, 02:09 AM" for a file made half an hour ago in California. Whole seconds, as
    // the date's text form keeps them.
    const platform::Date whole{std::floor(date.secondsSinceReferenceDate)};
    return RelativeAdditions::relativeFinderDescription(platform::CalendarDate(whole, today.timeZoneName()), today);
}

void YFWriteFileAndPageFacts(YFPreviewState& s) {
    // Null when the state has no info dictionary; the helpers below accept null.
    const platform::Dictionary* info = s.info ? &*s.info : nullptr;
    // Absent attributes give a size of 0 and no file dates, leaving the dates to the document's
    // info alone.
    const std::optional<platform::FileAttributes> attributes = platform::attributesOfItemAtPath(s.path);

    s.replace("<yf_uniqueInstanceKey/>", s.uniqueKey);
    s.replace("/*cb_osIncompatible*/", s.systemCompatible ? "false" : "true");
    s.replace("/*cb_appVersion*/", YFJavaScriptEscapedString(s.bundleVersion.value_or("")));
    s.replace("/*cb_osPureVersion*/", YFJavaScriptEscapedString(s.shortVersionText));

    s.replace("<yf_fileName/>", YFHTMLEscapedString(std::filesystem::path(s.path).filename().string()));
    s.kindText = YFKindTextForURL(s.url);
    s.replace("<yf_fileType/>", s.kindText);
    s.replace("<yf_fileSize/>", GWNumberOfBytesToFileSizeString(attributes ? attributes->size : 0));
    // Taken once so both dates are compared with the same day.
    const platform::CalendarDate today = platform::CalendarDate::calendarDate();
    // A date without text, or no date at all, shows the dash.
    const auto dateText = [&](std::string_view key, std::optional<platform::Date> fileDate) {
        const auto date = YFDocumentDate(info, key, fileDate);
        const auto text = date ? YFDateText(*date, today) : std::nullopt;
        return text ? YFHTMLEscapedString(*text) : std::string(kNoDate);
    };
    s.replace("<yf_fileCreated/>",
              labelled("Created: %@", dateText(BKXMPCreateDateKey, attributes ? std::optional(attributes->creationDate)
                                                                                : std::nullopt)));
    s.replace("<yf_fileModified/>",
              labelled("Modified: %@",
                       dateText(BKXMPModifyDateKey, attributes ? std::optional(attributes->modificationDate)
                                                               : std::nullopt)));

    s.replace("<yf_nPages/>", YFPageCountText(s.totalPageCount));
    s.replace("/*cb_nRendPages*/", std::to_string(s.renderedPageCount()));
    s.replace("<yf_numberPagesInParenthesis/>", YFPageCountNote(s.totalPageCount, s.renderedPageCount()));
    s.replace("<yf_maxPageSize/>", YFLargestPageSizeText(info));

    s.replace("/*cb_darkImageTag*/", s.darkSuffix);
    s.replace("/*cb_darkCssClass*/", s.darkClass);
    s.replace("/*cb_JsIsDarkMode*/", s.darkScript);

    if (const std::string link = YFUpdateURLStringForHTTP(); !link.empty())
        s.replace(kYFProductPageAddress, YFHTMLEscapedString(link));

    // The setting must be present and true to turn on the one-second wait.
    const platform::Value* warn = s.settings.get(warnAboutDoubleClicksInPreview);
    s.replace("/*yf_setDoubleClickTime*/",
              format("doubleClickTime = %lld;", warn && warn->boolValue() ? kDoubleClickMilliseconds : 0));
    s.replace("/*yf_clickMonitor*/", kClickMonitor);
    // Example: an AppKit version of 1038.36 floors to 1038, not above the limit, so the longer
    // message with its click-again line is shown.
    s.replace("<yf_doubleClickMessage/>", std::floor(platform::NSAppKitVersionNumber()) > kLastAppKitWithoutDoubleClick
                                               ? kShortDoubleClickMessage
                                               : kLongDoubleClickMessage);
}

void YFWritePageScriptValues(YFPreviewState& s) {
    // The total is written only when the image info records one; the rendered count line is always
    // written.
    const bool counted = s.imageInfo && s.imageInfo->contains(YFImageInfoTotalNumberOfPages);
    s.replace("/*yf_setNumberOfPages*/",
              counted ? std::optional(format("numberOfPages = %lld", s.totalPageCount)) : std::nullopt);
    // The width and height lines collected while the page images were attached.
    s.replace("/*yf_setPreviewImageSizes*/", s.pageSizeLines);
    s.replace("/*yf_setNumberOfRenderedPages*/", format("numberOfRenderedPages = %lld", s.renderedPageCount()));
}

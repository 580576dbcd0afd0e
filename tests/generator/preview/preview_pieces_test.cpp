// The pieces of the preview page one by one: page texts, sizes, dates, kind texts, switches,
// interface image names, spread modes and the safe forms of outside text.
#include <gtest/gtest.h>

#include <cmath>

#include "generator/preview/facts.hpp"
#include "generator/preview/html_escaping.hpp"
#include "generator/preview/pages.hpp"
#include "generator/preview/switches.hpp"
#include "generator/settings.hpp"
#include "inspection/document_info_keys.hpp"
#include "platform/appkit/image.hpp"
#include "support/test_support.hpp"

using platform::Dictionary;
using platform::Value;

namespace {

// Converts a UTC calendar time to a Date by counting whole days to 1970-01-01 and adding the time
// of day; fractional seconds such as 10.7 pass through unrounded.
platform::Date utc(int year, int month, int day, int hour, int minute, double second) {
    // Days from 2001-01-01 by the civil-from-days inverse (Howard Hinnant's algorithm).
    const int y = year - (month <= 2);
    // Rounds the year down to a 400-year era even for negative years, so yoe stays in 0..399; the
    // year starts in March (y is one less for January and February) so that a leap day falls at
    // the end.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    // Day of the March-based year: March is 0 and February is 11. Worked example for 1970-01-01:
    // y=1969, era=4, yoe=369, doy=(153*10+2)/5+0=306, doe=134685+92-3+306=135080,
    // days=584388+135080-719468=0.
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long days = era * 146097L + doe - 719468L;  // since 1970-01-01
    return platform::Date::fromUnix(double(days) * 86400 + hour * 3600 + minute * 60 + second);
}

}  // namespace

// Page count text and the note beside it: a total of zero or below gives no count text, and the
// note names the rendered count whenever it differs from the total, even when that count is 0.
TEST(PreviewFacts, PageCountTextsAndNote) {
    const struct {
        std::int64_t total, rendered;
        const char* count;
        const char* note;
    } cases[] = {
        {1, 1, "1 Page", " <small>(1)</small>"},
        {12, 5, "12 Pages", " <small>(12, 5 Previewed)</small>"},
        {0, 1, "", " <small>(1 Previewed)</small>"},
        {0, 0, "", ""},
        {-3, 2, "", " <small>(2 Previewed)</small>"},
        {2, 0, "2 Pages", " <small>(2, 0 Previewed)</small>"},
    };
    // Each case is labelled "total/rendered", so a failure names the pair that broke.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.total) + "/" + std::to_string(c.rendered));
        EXPECT_EQ(YFPageCountText(c.total), c.count);
        EXPECT_EQ(YFPageCountNote(c.total, c.rendered), c.note);
    }
}

// The largest page size reads width, height and unit from a nested record; each part can be left
// out to test what a missing part does.
TEST(PreviewFacts, LargestPageSizeRoundsToThreeDecimalsAndEscapesTheUnit) {
    // Builds the document info with the size record under the max-page-size key, setting only the
    // parts given.
    const auto record = [](std::optional<Value> w, std::optional<Value> h, std::optional<Value> unit) {
        Dictionary size;
        if (w) size.set(BKXMPMaxPageSizeWKey, *w);
        if (h) size.set(BKXMPMaxPageSizeHKey, *h);
        if (unit) size.set(BKXMPMaxPageSizeUnitKey, *unit);
        Dictionary info;
        info.set(BKXMPMaxPageSizeKey, size);
        return info;
    };
    // Widths round to three decimals with trailing zeros dropped (841.8898 gives 841.89, 612 gives
    // 612); the unit goes on a second line only when present; a missing width or height gives no
    // text at all.
    const struct {
        Dictionary info;
        const char* text;
    } cases[] = {
        {record(Value(612.0f), Value(792.0f), Value("Points")), "612 x 792<br/>Points"},
        {record(Value(595.2756f), Value(841.8898f), std::nullopt), "595.276 x 841.89"},
        {record(Value(0.0005f), Value(210.0015f), Value("Millimeters")), "0.001 x 210.002<br/>Millimeters"},
        {record(Value(1440.0f), Value(1080.0f), Value("<b>Pixels</b> & \"/*yf_useLoupe*/\"")),
         "1440 x 1080<br/>&lt;b&gt;Pixels&lt;/b&gt; &amp; &quot;/&#42;yf_useLoupe&#42;/&quot;"},
        {record(Value(612.0f), std::nullopt, Value("Points")), ""},
        {record(std::nullopt, Value(792.0f), std::nullopt), ""},
        {Dictionary{}, ""},
    };
    // The unit is HTML-escaped with asterisks as &#42;, so a comment marker in a document cannot
    // survive into the page.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(YFLargestPageSizeText(&c.info), c.text);
    }
    // No info dictionary at all gives the empty text, as an empty record does.
    EXPECT_EQ(YFLargestPageSizeText(nullptr), "");
}

// The document's own date wins; the file date is used when the key is absent or there is no info,
// and with neither there is no date.
TEST(PreviewFacts, DatesComeFromTheDocumentElseTheFile) {
    const platform::Date documentDate = utc(2024, 3, 5, 23, 30, 10.7);
    const platform::Date fileDate = utc(2020, 1, 2, 3, 4, 5);
    Dictionary info;
    info.set(BKXMPCreateDateKey, documentDate);
    EXPECT_EQ(YFDocumentDate(&info, BKXMPCreateDateKey, fileDate), documentDate);
    EXPECT_EQ(YFDocumentDate(&info, BKXMPModifyDateKey, fileDate), fileDate);
    EXPECT_EQ(YFDocumentDate(nullptr, BKXMPCreateDateKey, fileDate), fileDate);
    EXPECT_FALSE(YFDocumentDate(nullptr, BKXMPCreateDateKey, std::nullopt));
    // A date that is not a number gives no text rather than a garbled one.
    EXPECT_FALSE(YFDateText(platform::Date{std::nan("")}, platform::CalendarDate(fileDate, "UTC")));
}

// A date is written, and compared with today, in the zone today is taken in: zones either side of
// UTC, dates near their midnight, and both sides of a daylight-saving change.
TEST(PreviewFacts, DatesShowAndCompareInTodaysZone) {
    // Each case gives the zone that "now" is read in; Today, Yesterday and Tomorrow are decided by
    // local calendar days in that zone, not by UTC days or by 24-hour spans.
    const struct {
        const char* zone;
        platform::Date date, now;
        const char* text;
    } cases[] = {
        // 16:09 UTC on May 18 is 09:09 in California and 01:09 on May 19 in Tokyo.
        {"UTC", utc(2023, 5, 18, 16, 2, 59.9), utc(2023, 5, 18, 16, 30, 0), "Today, 04:02 PM"},
        {"America/Los_Angeles", utc(2023, 5, 18, 16, 2, 0), utc(2023, 5, 18, 16, 30, 0), "Today, 09:02 AM"},
        {"Asia/Tokyo", utc(2023, 5, 18, 16, 2, 0), utc(2023, 5, 18, 16, 30, 0), "Today, 01:02 AM"},
        {"Asia/Tokyo", utc(2023, 5, 18, 16, 2, 0), utc(2023, 5, 19, 15, 0, 0), "Yesterday, 01:02 AM"},
        {"Asia/Tokyo", utc(2023, 5, 18, 16, 2, 0), utc(2023, 5, 30, 0, 0, 0), "May 19, 2023, 01:02 AM"},
        // Half an hour ago, just before local midnight: UTC has moved on to the next day.
        {"America/Los_Angeles", utc(2023, 5, 19, 6, 39, 0), utc(2023, 5, 19, 6, 55, 0), "Today, 11:39 PM"},
        {"America/Los_Angeles", utc(2023, 5, 19, 6, 39, 0), utc(2023, 5, 19, 7, 9, 0), "Yesterday, 11:39 PM"},
        {"America/Los_Angeles", utc(2023, 5, 19, 7, 1, 0), utc(2023, 5, 19, 6, 59, 0), "Tomorrow, 12:01 AM"},
        {"Asia/Tokyo", utc(2023, 5, 18, 14, 59, 0), utc(2023, 5, 18, 15, 1, 0), "Yesterday, 11:59 PM"},
        {"Asia/Tokyo", utc(2023, 5, 18, 15, 0, 0), utc(2023, 5, 18, 15, 1, 0), "Today, 12:00 AM"},
        // Europe/Berlin moves from +01:00 to +02:00 at 01:00 UTC on March 26, 2023.
        {"Europe/Berlin", utc(2023, 3, 26, 0, 59, 0), utc(2023, 3, 26, 12, 0, 0), "Today, 01:59 AM"},
        {"Europe/Berlin", utc(2023, 3, 26, 1, 0, 0), utc(2023, 3, 26, 12, 0, 0), "Today, 03:00 AM"},
        {"Europe/Berlin", utc(2023, 3, 25, 22, 59, 0), utc(2023, 3, 26, 12, 0, 0), "Yesterday, 11:59 PM"},
        // America/New_York moves back from -04:00 to -05:00 at 06:00 UTC on November 5, 2023: that
        // day has 25 hours, and 01:30 comes twice.
        {"America/New_York", utc(2023, 11, 5, 5, 30, 0), utc(2023, 11, 6, 4, 30, 0), "Today, 01:30 AM"},
        {"America/New_York", utc(2023, 11, 5, 6, 30, 0), utc(2023, 11, 6, 4, 30, 0), "Today, 01:30 AM"},
        {"America/New_York", utc(2023, 11, 6, 4, 59, 0), utc(2023, 11, 5, 4, 0, 0), "Today, 11:59 PM"},
        {"America/New_York", utc(2023, 11, 6, 4, 59, 0), utc(2023, 11, 5, 3, 0, 0), "Tomorrow, 11:59 PM"},
    };
    // The label pairs zone and expected text, as several cases share a zone.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.text);
        EXPECT_EQ(YFDateText(c.date, platform::CalendarDate(c.now, c.zone)), c.text);
    }
}

// A generator bundle declares a type for the extension yfreg; its description holds the registered
// sign and a "<" that the plist stores as &lt;.
TEST(PreviewFacts, KindTextIsEscapedThenTheRegisteredSignBecomesItsEntity) {
    yftest::TempDir dir;
    const std::filesystem::path bundle = dir / "Types.qlgenerator";
    std::filesystem::create_directories(bundle / "Contents");
    // After parsing, the description holds a literal "<Document>", so the expected "&lt;" shows it
    // was escaped again before "®" became "&reg;".
    yftest::writeFile(bundle / "Contents/Info.plist",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                      "<key>UTImportedTypeDeclarations</key><array><dict>"
                      "<key>UTTypeIdentifier</key><string>com.example.registered</string>"
                      "<key>UTTypeDescription</key><string>Adobe\u00AE Illustrator\u00AE &lt;Document&gt;</string>"
                      "<key>UTTypeTagSpecification</key><dict><key>public.filename-extension</key>"
                      "<array><string>yfreg</string></array></dict></dict></array></dict></plist>\n");
    yftest::writeFile(dir / "art.yfreg", "x");
    // Points the type lookup at the temporary folder so the bundle above is the one that declares
    // the type.
    yftest::ScopedEnv path("QL_GENERATOR_PATH", dir.path().c_str());
    EXPECT_EQ(YFKindTextForURL(platform::URL::fileURL((dir / "art.yfreg").string())),
              "Adobe&reg; Illustrator&reg; &lt;Document&gt;");
    // A file that does not exist gives no kind text even though its extension is declared.
    EXPECT_FALSE(YFKindTextForURL(platform::URL::fileURL((dir / "missing.yfreg").string())));
}

// Three pages: one with a bitmap, one drawn without pixels, and one with no image representations
// at all.
TEST(PreviewPages, SizeLinesCountBitmapsInPixelsAndOtherImagesInPoints) {
    auto bitmapPage = [](platform::Size points, int w, int h) {
        auto image = platform::Image::withBitmap(*platform::Bitmap::make(w, h));
        image->setSize(points);
        return image;
    };
    auto drawnPage = [](platform::Size points) { return platform::Image::byDrawing(points, [](platform::GraphicsContext&) {}); };
    YFPreviewState s;
    s.uniqueKey = "K";
    s.pageImages = {bitmapPage({612, 792}, 1224, 1584), drawnPage({612.4, 792.6}),
                    std::make_shared<platform::Image>(platform::Size{10, 20},
                                                      std::vector<std::shared_ptr<platform::ImageRep>>{})};
    // Fills the size lines, the first page's size and the TIFF attachments from pageImages, keyed
    // by uniqueKey.
    YFAttachPageImages(s);
    // The bitmap page is counted in pixels (1224 x 1584, not 612 x 792); the drawn page in points
    // rounded to the nearest (612.4 to 612, 792.6 to 793); lines are joined by "\r\t\t\t".
    EXPECT_EQ(s.pageSizeLines, "previewImageWidths[0] = 1224;\r\t\t\tpreviewImageHeights[0] = 1584;\r\t\t\t"
                               "previewImageWidths[1] = 612;\r\t\t\tpreviewImageHeights[1] = 793;\r\t\t\t"
                               "previewImageWidths[2] = 10;\r\t\t\tpreviewImageHeights[2] = 20;\r\t\t\t");
    // The preferred size comes from the first page's points; a page without pixels gets no attachment.
    EXPECT_EQ(s.firstPageWidth, 612.0f);
    // 792 is the bitmap's point height, not its 1584 pixels.
    EXPECT_EQ(s.firstPageHeight, 792.0f);
    // Only two attachments: the page with no representations gets none, while the drawn page still
    // gets one. Names follow Preview_<uniqueKey>_<index>.tiff.
    ASSERT_EQ(s.attachments.size(), 2u);
    EXPECT_EQ(s.attachments[0].first, "Preview_K_0.tiff");
    EXPECT_EQ(s.attachments[1].first, "Preview_K_1.tiff");
}

// The file-usage area depends on the section switches, the page counts and the lists, as the cases
// below show.
TEST(PreviewSwitches, FileUsageShowsWhenSectionsAreWantedAndThereIsSomethingToShow) {
    const struct {
        bool sections;
        std::int64_t total;
        std::size_t rendered;
        std::size_t fonts;
        bool visible;
    } cases[] = {
        {true, 1, 1, 0, false},  // one page, nothing used
        {true, 0, 2, 0, true},   // two page images without a count
        {true, 1, 1, 1, true},   // a font
        {false, 0, 2, 1, false},  // every section off and no count: hidden whatever the lists hold
        {false, 2, 1, 0, true},   // a count above 1 wants the area by itself
        {false, 1, 1, 1, true},
    };
    // The label gives all four inputs, since several cases differ in one field only.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.sections << " " << c.total << " " << c.rendered << " " << c.fonts);
        YFPreviewState s;
        s.showFonts = s.showImageLinks = s.showColorSwatches = c.sections;
        s.totalPageCount = c.total;
        // Only the number of page images matters here, so empty entries suffice.
        s.pageImages.resize(c.rendered);
        // A list of c.fonts copies of one value stands for that many fonts.
        if (c.fonts) s.fontList = platform::Array(c.fonts, Value("font"));
        EXPECT_EQ(YFFileUsageVisible(s), c.visible);
    }
}

// With the loupe on, an .ai page narrower than 1039 gives "false"; an .ASE file, a width of 1039,
// the loupe off or no setting all give "true". The extension check ignores letter case.
TEST(PreviewSwitches, LoupeSpreadModeAndInterfaceImageNames) {
    Dictionary loupeOn{{std::string(YFPUseLoupe), Value(true)}};
    Dictionary loupeOff{{std::string(YFPUseLoupe), Value(false)}};
    EXPECT_EQ(YFLoupeValue(loupeOn, "/a/b.ai", 1038.9), "false");
    EXPECT_EQ(YFLoupeValue(loupeOn, "/a/b.ASE", 1038.9), "true");
    EXPECT_EQ(YFLoupeValue(loupeOn, "/a/b.ai", 1039.0), "true");
    EXPECT_EQ(YFLoupeValue(loupeOff, "/a/b.ai", 1000), "true");
    EXPECT_EQ(YFLoupeValue(Dictionary{}, "/a/b.ai", 1000), "true");

    // The spread mode setting is read whether it is stored as an integer or as the text "2", and
    // both give "right".
    const Dictionary defaults = YFDefaults();
    Dictionary illustratorRight = defaults;
    illustratorRight.set(CBPrefIllustratorSpreadMode, Value(std::int64_t{2}));
    Dictionary inDesignText = defaults;
    inDesignText.set(CBPrefInDesignSpreadMode, Value("2"));
    const struct {
        std::optional<std::string_view> kind;
        const Dictionary* settings;
        std::string_view word;
    } cases[] = {
        {"Adobe Illustrator Document", &defaults, "none"},
        {"Adobe InDesign Document", &defaults, "left"},
        {"Adobe Illustrator Template", &illustratorRight, "right"},
        {"Adobe InDesign Template", &inDesignText, "right"},
        {"adobe illustrator document", &illustratorRight, "none"},  // letter case counts
        {"Encapsulated PostScript", &illustratorRight, "none"},
        {std::nullopt, &illustratorRight, "none"},
    };
    // Only the exact Illustrator and InDesign kind texts read a spread mode; other kinds, and no
    // kind, give "none" whatever the setting.
    for (const auto& c : cases) EXPECT_EQ(YFSpreadModeWord(c.kind, *c.settings), c.word) << c.kind.value_or("(none)");

    // The dark list is one name shorter than the light one, and its tenth entry differs, so the
    // two lists cannot be matched by index past that point.
    const auto light = YFInterfaceImageNames(false);
    const auto dark = YFInterfaceImageNames(true);
    ASSERT_EQ(light.size(), 26u);
    ASSERT_EQ(dark.size(), 25u);
    EXPECT_EQ(light.front(), "infoIcon-ShowAll.png");
    EXPECT_EQ(light[9], "AppIconMono512.png");
    EXPECT_EQ(light.back(), "unknownIcon16.png");
    EXPECT_EQ(dark.front(), "infoIcon-ShowAll_Dark.png");
    EXPECT_EQ(dark[9], "spreadMode-single_Dark.png");
    EXPECT_EQ(dark.back(), "unknownIcon16_Dark.png");
    // Only texts in the "Version 10.x" form with x from 9 to 14 take interface images; 10.15,
    // 10.8, a bare "10.14", version 11 and no text do not.
    for (const char* text : {"Version 10.9.5 (Build 13F34)", "Version 10.10 (Build 14A389)", "Version 10.14.6 (Build 18G103)"})
        EXPECT_TRUE(YFSystemTakesInterfaceImages(text)) << text;
    for (const char* text : {"Version 10.15.7 (Build 19H2)", "Version 10.8.5 (Build 12F45)", "10.14", "Version 11.0.1"})
        EXPECT_FALSE(YFSystemTakesInterfaceImages(text)) << text;
    EXPECT_FALSE(YFSystemTakesInterfaceImages(std::nullopt));
}

// Each form is checked on the same input, since one text may reach HTML, a script string and a
// file link.
TEST(PreviewEscaping, EachFormKeepsOutsideTextFromChangingThePage) {
    const struct {
        std::string_view text;
        const char* html;
        const char* script;
        const char* path;
    } cases[] = {
        {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;",
         "\\u003Cscript\\u003Ealert(\\'x\\')\\u003C\\/script\\u003E", "%3Cscript%3Ealert%28%27x%27%29%3C/script%3E"},
        {"a \"b\" & c", "a &quot;b&quot; &amp; c", "a \\\"b\\\" \\u0026 c", "a%20%22b%22%20%26%20c"},
        {"/*yf_useLoupe*/", "/&#42;yf_useLoupe&#42;/", "\\/*yf_useLoupe*\\/", "/%2Ayf_useLoupe%2A/"},
        {"back\\slash\nline\x01", "back\\slash\nline\x01", "back\\\\slash\\u000Aline\\u0001", "back%5Cslash%0Aline%01"},
        {"caf\xC3\xA9 \xE2\x80\xA8", "caf\xC3\xA9 \xE2\x80\xA8", "caf\xC3\xA9 \\u2028", "caf%C3%A9%20%E2%80%A8"},
        {"/Art/Logo-final_v2.~1.psd", "/Art/Logo-final_v2.~1.psd", "\\/Art\\/Logo-final_v2.~1.psd",
         "/Art/Logo-final_v2.~1.psd"},
        // Bytes that are not UTF-8 (a Latin-1 name, a stray pair, a sequence cut short) each become
        // U+FFFD in the page's texts; a path keeps its bytes.
        {"caf\xE9 <\xFF\xFE> \xE2\x80", "caf\uFFFD &lt;\uFFFD\uFFFD&gt; \uFFFD\uFFFD",
         "caf\uFFFD \\u003C\uFFFD\uFFFD\\u003E \uFFFD\uFFFD", "caf%E9%20%3C%FF%FE%3E%20%E2%80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(YFHTMLEscapedString(c.text), c.html);
        EXPECT_EQ(YFJavaScriptEscapedString(c.text), c.script);
        EXPECT_EQ(YFPercentEscapedPath(c.text), c.path);
    }
}

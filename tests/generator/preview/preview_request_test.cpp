// The preview request end to end in this process: a template that writes each marker on a line of
// its own shows what each step wrote, in which order, for which settings and system.
#include <algorithm>
#include <regex>

#include "generator/preview/environment.hpp"
#include "platform/appkit/image_formats.hpp"
#include "generator/preview/preview_fixture.hpp"

using namespace yfpreview;

namespace {

const std::string kTemplate =
    "key=<yf_uniqueInstanceKey/>\n"
    "KEY=<YF_UniqueInstanceKey/>\n"
    "incompatible=/*cb_osIncompatible*/\n"
    "appVersion=/*cb_appVersion*/\n"
    "os=/*cb_osPureVersion*/\n"
    "name=<yf_fileName/>\n"
    "kind=<yf_fileType/>\n"
    "size=<yf_fileSize/>\n"
    "created=<yf_fileCreated/>\n"
    "modified=<yf_fileModified/>\n"
    "pages=<yf_nPages/>\n"
    "rendered=/*cb_nRendPages*/\n"
    "note=<yf_numberPagesInParenthesis/>\n"
    "maxSize=<yf_maxPageSize/>\n"
    "darkTag=/*cb_darkImageTag*/\n"
    "darkClass=/*cb_darkCssClass*/\n"
    "darkJs=/*cb_JsIsDarkMode*/\n"
    "update=http://www.example.com/software/yarrowfenpro.html?yf_updateURL\n"
    "clickTime=/*yf_setDoubleClickTime*/\n"
    "message=<yf_doubleClickMessage/>\n"
    "numberOfPages=/*yf_setNumberOfPages*/\n"
    "renderedScript=/*yf_setNumberOfRenderedPages*/\n"
    "rows=<yf_previewRow>[<cb_previewImageURL/>]</yf_previewRow>\n"
    "fonts=<yf_fontRow>font</yf_fontRow>\n"
    "usage=/*yf_fileUsageVisibility*/\n"
    "sectionPages=/*yf_pagesVisibility*/\n"
    "sectionFonts=/*yf_fontsVisibility*/\n"
    "loupe=/*yf_useLoupe*/\n"
    "plates=/*CBHasPlates*/\n"
    "segment=/*yf_colorSegment*/\n"
    "colorInfo=/*yf_colorInfoSegmentVisibility*/\n"
    "background=/*yf_setImageBackgroundColorName*/\n"
    "previewMode=/*CBPreviewMode*/\n"
    "fixed=/*cb_settingsPulseColorDark*/|/*cb_settingsPulseColorLight*/|/*cb_needsConfiguration*/\n"
    "icon=\"infoIcon-Fonts/*cb_darkImageTag*/.png\"\n"
    "emblem=\"AppIconMono512.png\"\n"
    "unquoted=infoIcon-Images.png\n"
    "spread=/*cb_defaultSpreadMode*/\n"
    "sizes=/*yf_setPreviewImageSizes*/\n";

// The compression scheme of a little-endian TIFF's first directory (tag 259), or -1.
int tiffCompression(const std::string& tiff) {
    const auto u16 = [&](std::size_t at) { return int(std::uint8_t(tiff[at])) | int(std::uint8_t(tiff[at + 1])) << 8; };
    if (tiff.size() < 8 || tiff.compare(0, 4, std::string("II*\0", 4)) != 0) return -1;
    const std::size_t ifd = std::size_t(u16(4)) | std::size_t(u16(6)) << 16;
    if (ifd + 2 > tiff.size()) return -1;
    for (int i = 0, n = u16(ifd); i < n && ifd + 2 + 12 * std::size_t(i + 1) <= tiff.size(); ++i) {
        const std::size_t entry = ifd + 2 + 12 * std::size_t(i);
        if (u16(entry) == 259) return u16(entry + 8);
    }
    return -1;
}

}  // namespace

TEST_F(PreviewTest, ThreePagesComeFirstThenTheIconThenTheInterfaceImages) {
    const fs::path doc = file("three.ai", illustratorFile(3));
    const PreviewRun r = preview(doc, kAI, bundle(kTemplate));
    ASSERT_TRUE(r.hasResult);
    auto v = valuesOf(r.page);
    // The test reads the instance key off the page and builds every expected attachment name from
    // it. This lets the test accept whatever key the request produced.
    const std::string k = v["key"];
    // The key must be sixteen letters or digits. The "KEY" line holds the same marker in other
    // letter case, so the next check shows that marker names match regardless of case.
    ASSERT_TRUE(std::regex_match(k, std::regex("[A-Za-z0-9]{16}"))) << k;
    EXPECT_EQ(v["KEY"], k);
    // Only image names written inside quotes are attached, and they come after the pages and the
    // icon. The "unquoted" line names infoIcon-Images.png without quotes, and that file is missing
    // from this list.
    const std::vector<std::string> expected = {"Preview_" + k + "_0.tiff", "Preview_" + k + "_1.tiff",
                                               "Preview_" + k + "_2.tiff", "Icon_" + k + ".tiff",
                                               "infoIcon-Fonts.png", "AppIconMono512.png"};
    EXPECT_EQ(r.attachmentNames, expected);
    // Each page row gets its image URL as "cid:" plus the page attachment's name. The rows appear
    // in page order: 0, 1, 2.
    EXPECT_EQ(v["rows"], "[cid:Preview_" + k + "_0.tiff][cid:Preview_" + k + "_1.tiff][cid:Preview_" + k + "_2.tiff]");
    // This helper dereferences the record and its data without checks. It is called only for names
    // the loop below has already asserted to exist.
    const auto bytesOf = [&](const std::string& name) {
        const auto* data = r.attachment(name)->get(platform::kQLPreviewPropertyAttachmentDataKey)->data();
        return std::string(data->begin(), data->end());
    };
    for (const auto& name : expected) {
        const auto* record = r.attachment(name);
        ASSERT_TRUE(record) << name;
        // The MIME type follows the name's ending. ".png" gives image/png, and everything else
        // here (pages and the icon) must be image/tiff.
        const bool png = name.ends_with(".png");
        EXPECT_EQ(*record->string(platform::kQLPreviewPropertyMIMETypeKey), png ? "image/png" : "image/tiff");
        if (png) {
            // The expected bytes are "png:" followed by the file's name, the content this test
            // expects in the bundle's file. Equality shows the file was attached unchanged.
            EXPECT_EQ(bytesOf(name), "png:" + name);
        } else {
            EXPECT_TRUE(platform::decodeTIFF(bytesOf(name))) << name;
            // tiffCompression gives -1 for anything other than a readable little-endian TIFF. So
            // this check also fails if the writer switches byte order, not only if it switches
            // compression.
            EXPECT_EQ(tiffCompression(bytesOf(name)), 5) << name << ": pages and icons are LZW-compressed";
        }
    }
    // The document icon is 48 by 48 pixels, whatever the page size.
    const auto icon = platform::decodeTIFF(bytesOf("Icon_" + k + ".tiff"));
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 48);
    EXPECT_EQ(icon->height, 48);

    // 200 x 100 pages fitted to the 1440 x 900 screen; the preferred size leaves room beside and above.
    EXPECT_EQ(v["sizes"], std::string("previewImageWidths[0] = 1440;\r\t\t\tpreviewImageHeights[0] = 720;\r\t\t\t") +
                              "previewImageWidths[1] = 1440;\r\t\t\tpreviewImageHeights[1] = 720;\r\t\t\t" +
                              "previewImageWidths[2] = 1440;\r\t\t\tpreviewImageHeights[2] = 720;\r\t\t\t");
    // Worked numbers: a 200-wide page fitted to the 1440-wide screen scales by 7.2, so its 100
    // height becomes 720. The preferred size adds 300 to the width (1440 + 300 = 1740) and 60 to
    // the height (720 + 60 = 780). That margin equals the 300 x 60 an empty document gets.
    EXPECT_EQ(r.properties.get(platform::kQLPreviewPropertyWidthKey)->floatValue(), 1740.0f);
    EXPECT_EQ(r.properties.get(platform::kQLPreviewPropertyHeightKey)->floatValue(), 780.0f);
    // The width must be stored as a float value, not only compare equal to 1740.
    EXPECT_EQ(r.properties.get(platform::kQLPreviewPropertyWidthKey)->kind(), platform::Value::Kind::Float);

    // The page count appears in three forms: as text, in the small note with a leading space, and
    // in the script lines below.
    EXPECT_EQ(v["pages"], "3 Pages");
    EXPECT_EQ(v["note"], " <small>(3)</small>");
    EXPECT_EQ(v["rendered"], "3");
    EXPECT_EQ(v["numberOfPages"], "numberOfPages = 3");
    EXPECT_EQ(v["renderedScript"], "numberOfRenderedPages = 3");
    EXPECT_EQ(v["name"], "three.ai");
    EXPECT_EQ(v["kind"], "Adobe Illustrator Document");
    // The size is whole kilobytes: the byte count divided by 1024 and truncated. A file under 1024
    // bytes would show "0 KB".
    EXPECT_EQ(v["size"], std::to_string(fs::file_size(doc) / 1024) + " KB");
    EXPECT_EQ(v["appVersion"], "6.1 \\\"beta\\\"");  // a value inside a script string
    EXPECT_EQ(v["os"], "10.14.6");
    EXPECT_EQ(v["incompatible"], "false");
    // With default settings the double-click warning is on and the time is 1000. The settings test
    // shows 0 when the warning is turned off.
    EXPECT_EQ(v["clickTime"], "doubleClickTime = 1000;");
    EXPECT_EQ(v["message"], "Hold down &#8984; to prevent double-clicking");
    // The marker replaces the whole URL the template wrote around it. The new URL starts with the
    // update server's address and writes its ampersands as "&amp;" because it sits in HTML.
    EXPECT_EQ(v["update"].rfind("http://updates.example.com/cgi-bin/software/softwareupdate.cgi?su_ver=", 0), 0u)
        << v["update"];
    EXPECT_NE(v["update"].find("&amp;form=HTTP&amp;ref=quicklook"), std::string::npos) << v["update"];
    EXPECT_EQ(v["fonts"], "");  // no font list: the block leaves the page, markers and all
    // With no settings, the pulse colour markers both become fully transparent black, and the
    // configuration flag becomes false.
    EXPECT_EQ(v["fixed"], "rgba(0,0,0,0.0)|rgba(0,0,0,0.0)|false");
    EXPECT_EQ(v["previewMode"], "0");
    EXPECT_EQ(v["unquoted"], "infoIcon-Images.png");
    // A quoted interface image name gets the cid: prefix. Together with the "unquoted" line, this
    // shows that text outside quotes is left as written.
    EXPECT_EQ(v["icon"], "\"cid:infoIcon-Fonts.png\"");
    // Neither kind of marker, angle-bracket or script comment, may survive anywhere in the page.
    // This holds even for markers in blocks that were dropped.
    EXPECT_EQ(r.page.find("<yf_"), std::string::npos);
    EXPECT_EQ(r.page.find("/*"), std::string::npos);
}

// Dark texts appear only for a dark setting on 10.14 or later; 10.13.6 with the dark setting stays
// light. Interface images are attached only on 10.9 through 10.14.6, and on 10.8.5 and 10.15.7 the
// names stay plain. In the 10.14.6 dark case only the dark font icon is attached, and the emblem
// stays a plain name.
TEST_F(PreviewTest, AppearanceAndSystemDecideTheDarkTextsAndTheInterfaceImages) {
    const fs::path doc = file("one.ai", illustratorFile(1));
    const fs::path b = bundle(kTemplate);
    struct Case {
        const char* system;
        bool darkSetting;
        const char* darkTag;
        std::vector<std::string> images;  // attached after the page and the icon
        const char* icon;
    } cases[] = {
        {"10.14.6", false, "", {"infoIcon-Fonts.png", "AppIconMono512.png"}, "\"cid:infoIcon-Fonts.png\""},
        {"10.14.6", true, "_Dark", {"infoIcon-Fonts_Dark.png"}, "\"cid:infoIcon-Fonts_Dark.png\""},
        {"10.13.6", true, "", {"infoIcon-Fonts.png", "AppIconMono512.png"}, "\"cid:infoIcon-Fonts.png\""},
        {"10.9", false, "", {"infoIcon-Fonts.png", "AppIconMono512.png"}, "\"cid:infoIcon-Fonts.png\""},
        {"10.15.7", false, "", {}, "\"infoIcon-Fonts.png\""},      // names stay plain
        {"10.15.7", true, "_Dark", {}, "\"infoIcon-Fonts_Dark.png\""},
        {"10.8.5", false, "", {}, "\"infoIcon-Fonts.png\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.system) + (c.darkSetting ? " dark" : " light"));
        yftest::ScopedEnv system("MACOS_VERSION", c.system);
        // Each case starts without the global preferences file, so a dark setting from an earlier
        // case cannot carry over. Only the dark cases then call darkAppearance.
        fs::remove(dir / "Library/Preferences/.GlobalPreferences.plist");
        if (c.darkSetting) darkAppearance();
        const PreviewRun r = preview(doc, kAI, b);
        auto v = valuesOf(r.page);
        // A case counts as dark exactly when it expects a non-empty tag. The CSS class and the
        // script flag are derived from that one fact.
        const bool dark = *c.darkTag != '\0';
        EXPECT_EQ(v["darkTag"], c.darkTag);
        EXPECT_EQ(v["darkClass"], dark ? " dark " : "");
        EXPECT_EQ(v["darkJs"], dark ? "true" : "false");
        EXPECT_EQ(v["icon"], c.icon);
        // The emblem gets cid: exactly when it was attached, which the cases signal by listing two
        // images.
        EXPECT_EQ(v["emblem"], c.images.size() == 2 ? "\"cid:AppIconMono512.png\"" : "\"AppIconMono512.png\"");
        // With a one-page document, the first two attachments are the page and the document icon.
        // Only the attachments after those are compared with the case's list.
        ASSERT_GE(r.attachmentNames.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(r.attachmentNames.begin() + 2, r.attachmentNames.end()), c.images);
    }
}

TEST_F(PreviewTest, SettingsDecideTheSwitchesTheBackgroundAndTheSpreadMode) {
    const fs::path b = bundle(kTemplate);
    const fs::path ai = file("art.ai", illustratorFile(1));
    const fs::path twoPages = file("two.ai", illustratorFile(2));
    const fs::path ase = file("swatches.ase", std::string("ASEF\0\1\0\0\0\0\0\0", 12));
    // Twenty-one pages is one more than the default page limit. That limit shows up as 20 rendered
    // pages in the "a list is no page limit" case.
    const fs::path manyPages = file("many.ai", illustratorFile(21));
    struct Case {
        const char* name;
        fs::path doc;
        const char* type;
        std::vector<PlistEntry> settings;
        std::map<std::string, std::string> expected;
    } cases[] = {
        {"one page, defaults", ai, kAI, {},
         {{"usage", "setFileUsageVisible( false );"}, {"sectionPages", "setElementVisible( 'sectionPages',  true  );"},
          {"sectionFonts", "setElementVisible( 'sectionFonts',  false  );"}, {"loupe", "useLoupe = true;"},
          {"plates", "false"}, {"segment", ""},
          {"colorInfo", "document.getElementById('colorInfoSegment').style.display = 'none';"},
          {"background", "setPreviewBackgroundWithColorName('White');"}, {"spread", "none"},
          {"clickTime", "doubleClickTime = 1000;"}}},
        {"two pages", twoPages, kAI, {{"Illustrator Spread Mode", "<integer>2</integer>"}},
         {{"usage", "setFileUsageVisible( true );"}, {"spread", "right"}}},
        {"sections off", twoPages, kAI,
         {{"Show Fonts In Preview", "<false/>"}, {"Show Image Links In Preview", "<false/>"},
          {"Show Color Swatches In Preview", "<false/>"}},
         {{"usage", "setFileUsageVisible( true );"}}},  // the page count still counts
        {"hostile background name", ai, kAI,
         {{"Image Background Color Name", "<string>');alert(1);//&lt;/script&gt;</string>"},
          {"Preview Mode", "<string>1;alert(2)</string>"}, {"Warn About Double Clicks In Preview", "<false/>"}},
         {{"background", "setPreviewBackgroundWithColorName('\\');alert(1);\\/\\/\\u003C\\/script\\u003E');"},
          {"previewMode", "1"}, {"clickTime", "doubleClickTime = 0;"}}},
        {"old AppKit keeps the loupe setting", ai, kAI, {},
         {{"loupe", "useLoupe = false;"},
          {"message", "Click again to open document<br><small>Hold down &#8984; to prevent double-clicking</small>"}}},
        {"a list is no page limit: the default one holds", manyPages, kAI,
         {{"Maximum Number Of Pages Previewed", "<array><integer>1</integer></array>"}},
         {{"rendered", "20"}, {"renderedScript", "numberOfRenderedPages = 20"}}},
        {"swatch file", ase, kASE, {{"Image Background Color Name", "<string>Gray</string>"}},
         {{"background", "setPreviewBackgroundWithColorName('None');"}, {"kind", "Adobe Swatch Exchange File"},
          {"spread", "none"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case's settings replace the previous ones rather than adding to them. The old
        // AppKit case sets nothing and still expects the double-click warning that the case before
        // it turned off.
        settings(c.settings);
        // Only the case whose name starts with "old AppKit" gets a version here. Under that
        // version the loupe is off and the message gains the extra click line.
        yftest::ScopedEnv appKitVersion("MACOS_APPKIT_VERSION",
                                        std::string(c.name).starts_with("old AppKit") ? "1038.36" : nullptr);
        auto v = valuesOf(preview(c.doc, c.type, b).page);
        for (const auto& [key, value] : c.expected) EXPECT_EQ(v[key], value) << key;
    }
}

TEST_F(PreviewTest, PagesWithoutACountAndFilesWithoutMetadata) {
    const fs::path b = bundle(kTemplate);
    // An interchange file is read without its packet: its dates are the file system's, even
    // though the packet names a creation date long ago.
    const fs::path inx = file("doc.inx", "<?xml version=\"1.0\"?>\n<doc>" +
                                             xmpPacket("<xmp:CreateDate>2001-02-03T04:05:06Z</xmp:CreateDate>"
                                                       "<xmpTPg:MaxPageSize stDim:w=\"612\" stDim:h=\"792\"/>") +
                                             "</doc>\n");
    auto v = valuesOf(preview(inx, kINX, b).page);
    EXPECT_EQ(v["created"].rfind("Created: ", 0), 0u) << v["created"];
    EXPECT_EQ(v["created"].find("2001"), std::string::npos) << v["created"];
    // The interchange file's packet size is ignored along with its dates. With no page count, the
    // page text and the page script line are both empty.
    EXPECT_EQ(v["maxSize"], "");
    EXPECT_EQ(v["pages"], "");
    EXPECT_EQ(v["numberOfPages"], "");
    // The same packet in an EPS file is read: the document's dates win over the file system's.
    // The program passes over the packet, as the programs that write one do.
    const fs::path eps = file("doc.eps", "%!PS-Adobe-3.1 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n%ADO_ContainsXMP: MainFirst\n"
                                         "%%EndComments\ncurrentfile 0 (% end of packet) /SubFileDecode filter flushfile\n" +
                                             xmpPacket("<xmp:CreateDate>2001-02-03T04:05:06Z</xmp:CreateDate>"
                                                       "<xmpTPg:MaxPageSize stDim:w=\"612\" stDim:h=\"792\" "
                                                       "stDim:unit=\"Points\"/>") +
                                             "\n% end of packet\n0 0 moveto 10 10 lineto stroke\n%%EOF\n");
    v = valuesOf(preview(eps, kEPS, b).page);
    // The packet's creation date is shown as an abbreviated month, a two-digit day, the year and a
    // 12-hour time: 2001-02-03T04:05:06Z becomes "Feb 03, 2001, 04:05 AM".
    EXPECT_EQ(v["created"], "Created: Feb 03, 2001, 04:05 AM");
    // The packet gives no modification date, so that line still comes from the file system.
    EXPECT_EQ(v["modified"].rfind("Modified: ", 0), 0u) << v["modified"];
    EXPECT_EQ(v["modified"].find("2001"), std::string::npos) << v["modified"];
    // The maximum page size is written as width x height, with the packet's unit on its own line
    // after a break.
    EXPECT_EQ(v["maxSize"], "612 x 792<br/>Points");
    EXPECT_EQ(v["pages"], "");
    // When the page count is unknown, the note states how many pages were previewed instead of the
    // total.
    EXPECT_EQ(v["note"], " <small>(1 Previewed)</small>");
    EXPECT_EQ(v["numberOfPages"], "");
    EXPECT_EQ(v["renderedScript"], "numberOfRenderedPages = 1");
    // The pages section is hidden whenever the document gives no page count, even though one page
    // was rendered.
    EXPECT_EQ(v["sectionPages"], "setElementVisible( 'sectionPages',  false  );");
}

TEST_F(PreviewTest, NoPictureNoScreenAndNoTemplate) {
    const fs::path b = bundle(kTemplate);
    {
        // Nothing to draw: no page attachment, no size lines, the smallest preferred size.
        const PreviewRun r = preview(file("empty.indd", std::string(64, '\0')), kInDesign, b);
        auto v = valuesOf(r.page);
        EXPECT_EQ(v["sizes"], "");
        EXPECT_EQ(v["note"], "");
        EXPECT_EQ(v["rows"], "");
        EXPECT_EQ(r.properties.get(platform::kQLPreviewPropertyWidthKey)->floatValue(), 300.0f);
        EXPECT_EQ(r.properties.get(platform::kQLPreviewPropertyHeightKey)->floatValue(), 60.0f);
        ASSERT_FALSE(r.attachmentNames.empty());
        EXPECT_EQ(r.attachmentNames.front().rfind("Icon_", 0), 0u);
    }
    {
        yftest::ScopedEnv noScreen("MACOS_SCREEN", "none");
        // With no screen, the preview area falls back to 1440 by 900.
        EXPECT_EQ(YFPreviewArea(), (platform::Size{1440, 900}));
        // The second override stacks on the first inside the same block, and both end at the
        // closing brace.
        yftest::ScopedEnv small("MACOS_SCREEN", "800x600");
        EXPECT_EQ(YFPreviewArea(), (platform::Size{800, 600}));
        auto v = valuesOf(preview(file("wide.ai", illustratorFile(1)), kAI, b).page);
        // Worked numbers: the 200 x 100 page fitted to the 800-wide screen scales by 4, so its
        // height becomes 400.
        EXPECT_EQ(v["sizes"], "previewImageWidths[0] = 800;\r\t\t\tpreviewImageHeights[0] = 400;\r\t\t\t");
    }
    const fs::path doc = file("art.ai", illustratorFile(1));
    // A bundle without a template, and one whose template holds the bytes FF FE (not valid UTF-8),
    // both give no result at all, not an empty page.
    for (const auto& [what, page] : std::vector<std::pair<const char*, std::optional<std::string>>>{
             {"no template", std::nullopt}, {"not UTF-8", std::string("name=\xFF\xFE<yf_fileName/>\n")}}) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(preview(doc, kAI, bundle(page)).hasResult);
    }
    // A bundle path that does not exist also gives no result.
    EXPECT_FALSE(preview(doc, kAI, dir / "Missing.qlgenerator").hasResult);
}

TEST_F(PreviewTest, OutsideTextNeverBecomesMarkupOrScriptOfThePage) {
    // The setting is XML-escaped so that the plist itself stays well formed and the name reaches
    // the program exactly as kHostile.
    settings({{"Image Background Color Name", "<string>" + xmlEscaped(kHostile) + "</string>"}});
    // The product template is read only to count its own script and image tags, so the comparisons
    // below allow for exactly those.
    const std::string product = yftest::readFile(yftest::bundleDir() / "Contents/Resources/MainPreview6.html");
    const fs::path doc = file(kHostileFileName, hostileIllustratorFile());
    // This test uses the product bundle instead of the test template, so the real row blocks and
    // their icons are filled.
    const PreviewRun r = preview(doc, kAI, yftest::bundleDir());
    ASSERT_TRUE(r.hasResult);
    const auto count = [](const std::string& text, const std::string& what) {
        std::size_t n = 0;
        // Each search resumes one character past the last hit, so overlapping occurrences are
        // counted too.
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    // Only the template's own elements and handlers, and the rows' icons (the font's, the linked
    // file's, and two for each of the colour rows, the plate and the swatch): none came in with
    // the values.
    EXPECT_EQ(count(r.page, "<script"), count(product, "<script"));
    EXPECT_EQ(count(r.page, "<img"), count(product, "<img") + 6);
    // A leftover marker tag, or an onerror attribute with its opening quote, would show that a
    // value had been inserted as markup.
    for (const char* markup : {"onerror=\"", "<yf_", "</yf_"}) EXPECT_EQ(count(r.page, markup), 0u) << markup;
    // Each value shows as the text it is: the file name, the page size unit, the background name.
    EXPECT_NE(r.page.find("&lt;img src=x onerror=&quot;document.body.dataset.pwned=3&quot;&gt; &#39;quoted&#39; &amp; "
                          "more.ai"),
              std::string::npos);
    EXPECT_NE(r.page.find("612 x 792<br/>&lt;script&gt;document.body.dataset.pwned=1&lt;/script&gt;&quot;&#39;&gt;"
                          "&lt;img src=x onerror=&quot;document.body.dataset.pwned=2&quot;&gt;&lt;/yf_fontRow&gt;"
                          "/&#42;yf_useLoupe&#42;/&lt;yf_fileName/&gt;cid:x"),
              std::string::npos);
    EXPECT_NE(r.page.find("setPreviewBackgroundWithColorName('\\u003Cscript\\u003Edocument.body.dataset.pwned=1"
                          "\\u003C\\/script\\u003E\\\"\\'\\u003E"),
              std::string::npos);
}

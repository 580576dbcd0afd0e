#include "generator/settings.hpp"

#include <cmath>
#include <limits>
#include <map>

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "generator/preview/preview_fixture.hpp"
#include "platform/foundation/property_list.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "support/large_preferences.hpp"
#include "support/test_support.hpp"

using platform::Dictionary;
using platform::Value;

// Readable failures: a value's kind and, for numbers and texts, what it holds.
namespace platform {
void PrintTo(const Value& v, std::ostream* os) {
    *os << "kind " << static_cast<int>(v.kind());
    if (const std::string* text = v.string()) *os << " \"" << *text << '"';
    else if (v.isNumber()) *os << ' ' << v.doubleValue();
}
}  // namespace platform

namespace {

// A temporary home folder whose settings file the test writes.
struct SettingsHome {
    yftest::TempDir home;
    yftest::ScopedEnv env{"HOME", home.path().c_str()};
    std::filesystem::path file() const { return home / "Library/Preferences/com.carrowby.Carrowby.plist"; }
    void store(const Dictionary& d, platform::PropertyListFormat f = platform::PropertyListFormat::XML) const {
        std::filesystem::create_directories(file().parent_path());
        ASSERT_TRUE(platform::writePropertyListFile(Value(d), file(), f));
    }
};

const Dictionary& expectedDefaults() {
    static const Dictionary d{
        {"Warn About Double Clicks In Preview", Value(true)},
        {"UseLoupe", Value(true)},
        {"Show Fonts In Preview", Value(true)},
        {"Show Image Links In Preview", Value(true)},
        {"Show Color Swatches In Preview", Value(true)},
        {"Update Frequency", Value(std::int64_t{1})},
        {"Last Update Check", Value(0.0)},
        {"Show WYSIWYG Fonts In Preview", Value(true)},
        {"Illustrator Color Swatch Mode In Preview", Value(std::int64_t{1})},
        {"Image Background Color Name", Value("White")},
        {"Image Background Color Tag", Value(std::int64_t{1})},
        {"Prefer Embedded Preview For Thumbnail File Size Threshold", Value(128.0f)},
        {"Prefer Embedded Preview For Preview File Size Threshold", Value(256.0f)},
        {"Maximum Number Of Pages Previewed", Value(std::int64_t{20})},
        {"Preview Mode", Value(std::int64_t{0})},
        {"InDesign Spread Mode", Value(std::int64_t{1})},
        {"Illustrator Spread Mode", Value(std::int64_t{0})},
    };
    return d;
}

// The opens of the files in a folder from the moment this is made, counted by name.
class OpenCount {
public:
    explicit OpenCount(const std::filesystem::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(fd_, 0);
        // Closes are watched too: inotify merges an event with an identical one still unread, so
        // two opens in a row would count once.
        EXPECT_GE(::inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_CLOSE), 0);
    }
    ~OpenCount() { ::close(fd_); }
    OpenCount(const OpenCount&) = delete;
    OpenCount& operator=(const OpenCount&) = delete;

    // The opens since the last call.
    std::map<std::string, int> take() {
        std::map<std::string, int> opens;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (const char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                if (event->len && (event->mask & IN_OPEN)) ++opens[event->name];
                p += sizeof(inotify_event) + event->len;
            }
        }
        return opens;
    }

private:
    int fd_;
};

using SettingsReads = yfpreview::PreviewTest;

}  // namespace

TEST(Settings, PathIsTheSiblingViewersFileInTheUsersLibrary) {
    yftest::ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(YFPreferencesPath(), "/home/someone/Library/Preferences/com.carrowby.Carrowby.plist");
}

TEST(Settings, DefaultsAreTheSeventeenWithTheirKinds) {
    const Dictionary d = YFDefaults();
    EXPECT_EQ(d, expectedDefaults());
    for (const auto& [key, value] : expectedDefaults()) EXPECT_EQ(d.get(key)->kind(), value.kind()) << key;
    EXPECT_EQ(*d.string(imageBackgroundColorName), imageBackgroundColorNameWhite);
    EXPECT_EQ(std::vector<std::string_view>({imageBackgroundColorNameWhite, imageBackgroundColorNameGray,
                                             imageBackgroundColorNameBlack, imageBackgroundColorNameNone}),
              std::vector<std::string_view>({"White", "Gray", "Black", "None"}));
}

TEST(Settings, WithoutAUsableFileTheRecordIsTheDefaults) {
    SettingsHome h;
    EXPECT_EQ(YFUserDefaults(), expectedDefaults()) << "no file";
    for (const char* bytes : {"", "garbage", "<plist><array><true/></array></plist>", "<plist><dict><key>x</key>"}) {
        yftest::writeFile(h.file(), bytes);
        EXPECT_EQ(YFUserDefaults(), expectedDefaults()) << bytes;
    }
    // Well-formed, but past anything a settings file can be.
    yftest::writeFile(h.file(), "<plist><dict><key>Show Fonts In Preview</key><false/></dict>" +
                                    std::string(platform::kMaxPreferencesFileBytes, ' ') + "</plist>");
    EXPECT_EQ(YFUserDefaults(), expectedDefaults()) << "a file past the size cap";
    std::filesystem::remove(h.file());
    std::filesystem::create_directories(h.file());  // a folder where the file should be
    EXPECT_EQ(YFUserDefaults(), expectedDefaults());
}

TEST(Settings, VersionRule) {
    struct Case {
        const char* name;
        Value version;
        bool onlyDefaultKeys;
    };
    const Case cases[] = {
        {"3.0 keeps only the default keys", Value("3.0"), true},
        {"2.0 keeps everything", Value("2.0"), false},
        {"3.0 with a blank is another text", Value("3.0 "), false},
        {"the number 3 is not the text", Value(std::int64_t{3}), false},
        {"the real 3.0 is not the text", Value(3.0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsHome h;
        h.store(Dictionary{{"Preferences Version", c.version},
                           {"Show Fonts In Preview", Value(false)},
                           {"Viewer Window Frame", Value("{{0, 0}, {800, 600}}")}});
        const Dictionary r = YFUserDefaults();
        Dictionary expected = expectedDefaults();
        expected.set("Show Fonts In Preview", Value(false));
        if (!c.onlyDefaultKeys) {
            expected.set("Preferences Version", c.version);
            expected.set("Viewer Window Frame", Value("{{0, 0}, {800, 600}}"));
        }
        EXPECT_EQ(r, expected);
    }
}

TEST(Settings, StoredValuesKeepTheirKinds) {
    SettingsHome h;
    h.store(Dictionary{{"Maximum Number Of Pages Previewed", Value("5")},
                       {"Show Image Links In Preview", Value(std::int64_t{0})},
                       {"Image Background Color Name", Value(std::int64_t{2})},
                       {"Illustrator Spread Mode", Value(true)},
                       {"Preview Mode", Value(platform::Date{0})}},
            platform::PropertyListFormat::Binary);
    const Dictionary r = YFUserDefaults();
    EXPECT_EQ(r.size(), 17u);
    EXPECT_EQ(*r.get(maximumNumberOfPagesPreviewed), Value("5"));
    EXPECT_EQ(r.get(maximumNumberOfPagesPreviewed)->intValue(), 5);
    EXPECT_EQ(*r.get(showImageLinksInPreview), Value(std::int64_t{0}));
    EXPECT_FALSE(r.get(showImageLinksInPreview)->boolValue());
    EXPECT_EQ(r.string(imageBackgroundColorName), nullptr) << "a number matches no colour name";
    EXPECT_EQ(r.get(CBPrefIllustratorSpreadMode)->intValue(), 1);
    EXPECT_EQ(r.get(CBPreviewMode)->intValue(), 0) << "a date gives the default, 0";
    EXPECT_EQ(*r.get(showFontsInPreview), Value(true)) << "missing keys get their defaults";

    h.store(Dictionary{{"Maximum Number Of Pages Previewed", Value(std::int64_t{0})}});
    EXPECT_EQ(*YFUserDefaults().get(maximumNumberOfPagesPreviewed), Value(std::int64_t{0})) << "read afresh";
}

// Every setting stored in each form a file can hold. A number of any kind, and a text that reads as
// a value of the setting's kind, stay as stored; anything else is the default, never a 0 or false
// read out of something that holds no value.
TEST(Settings, AValueThatReadsAsNothingGivesTheDefault) {
    struct Form {
        const char* name;
        Value stored;
        bool keptAsBoolean, keptAsInteger, keptAsReal, keptAsText;
    };
    const Form forms[] = {
        {"integer", Value(std::int64_t{5}), true, true, true, true},
        {"real", Value(0.5), true, true, true, true},
        {"boolean", Value(false), true, true, true, true},
        {"digit text", Value("7"), true, true, true, true},
        {"signed text after blanks", Value(" -2 pages"), true, true, true, true},
        {"fraction text", Value(".5"), false, false, true, true},
        {"yes text", Value("YES"), true, false, false, true},
        {"false text", Value("false"), true, false, false, true},
        {"empty text", Value(""), false, false, false, true},
        {"word text", Value("many"), false, false, false, true},
        {"list", Value(platform::Array{Value(std::int64_t{1})}), false, false, false, false},
        {"record", Value(Dictionary{{"a", Value(std::int64_t{1})}}), false, false, false, false},
        {"date", Value(platform::Date{0}), false, false, false, false},
        {"data", Value(platform::Data{1, 2}), false, false, false, false},
    };
    SettingsHome h;
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        Dictionary stored;
        for (const auto& [key, fallback] : expectedDefaults()) stored.set(key, form.stored);
        h.store(stored);
        const Dictionary r = YFUserDefaults();
        for (const auto& [key, fallback] : expectedDefaults()) {
            bool kept = form.keptAsText;
            switch (fallback.kind()) {
                case Value::Kind::Bool: kept = form.keptAsBoolean; break;
                case Value::Kind::Int64: kept = form.keptAsInteger; break;
                case Value::Kind::Float:
                case Value::Kind::Double: kept = form.keptAsReal; break;
                default: break;
            }
            EXPECT_EQ(*r.get(key), kept ? form.stored : fallback) << key;
        }
    }
    // The two readings that went wrong: a list lifted the page cap and zeroed the threshold.
    h.store(Dictionary{{"Maximum Number Of Pages Previewed", Value(platform::Array{})},
                       {"Prefer Embedded Preview For Thumbnail File Size Threshold", Value(platform::Array{})}});
    const Dictionary r = YFUserDefaults();
    EXPECT_EQ(r.get(maximumNumberOfPagesPreviewed)->intValue(), 20);
    EXPECT_EQ(YFFileSizeThresholdInBytes(r, preferEmbeddedPreviewForThumbnailFileSizeThreshold), 134217728u);
}

TEST(Settings, ThresholdsInBytes) {
    struct Case {
        Value stored;
        std::uint64_t bytes;
    };
    const Case cases[] = {
        {Value(128.0f), 134217728u},
        {Value(256.0f), 268435456u},
        {Value(0.5f), 524288u},
        {Value(0.0), 0u},
        {Value("2"), 2097152u},
        {Value(std::int64_t{1}), 1048576u},
        {Value(0.0001), 0u},  // 0.1024 KB truncates to 0
        {Value(1.3f), 1362944u},  // 1331.2 KB truncates to 1331
        {Value(-1.0), 0u},
        {Value(std::nan("")), 0u},
        {Value(1e30), std::numeric_limits<std::uint64_t>::max()},
        {Value(true), 1048576u},
    };
    for (const auto& c : cases) {
        const Dictionary d{{"T", c.stored}};
        EXPECT_EQ(YFFileSizeThresholdInBytes(d, "T"), c.bytes) << c.stored.doubleValue();
    }
    EXPECT_EQ(YFFileSizeThresholdInBytes(Dictionary{}, "T"), 0u);
    const Dictionary defaults = YFDefaults();
    EXPECT_EQ(YFFileSizeThresholdInBytes(defaults, preferEmbeddedPreviewForThumbnailFileSizeThreshold), 134217728u);
    EXPECT_EQ(YFFileSizeThresholdInBytes(defaults, preferEmbeddedPreviewForPreviewFileSizeThreshold), 268435456u);
}

// However often a request asks for the settings or the appearance (the preview page converts a
// dozen named colours in light mode, each asking the system's appearance again), it reads each
// preferences file once.
TEST_F(SettingsReads, ARequestReadsEachPreferencesFileOnce) {
    yftest::writeFile(dir / "Library/Preferences/.GlobalPreferences.plist",
                      yfpreview::plist({{"AppleInterfaceStyle", "<string>Light</string>"}}));
    settings({{"Show Fonts In Preview", "<true/>"}});
    const auto ai = file("art.ai", yfpreview::illustratorFile(1));
    OpenCount opens(dir / "Library/Preferences");

    ASSERT_TRUE(preview(ai, yfpreview::kAI, yftest::bundleDir()).hasResult);
    EXPECT_EQ(opens.take(),
              (std::map<std::string, int>{{".GlobalPreferences.plist", 1}, {"com.carrowby.Carrowby.plist", 1}}));

    const platform::URL url = platform::URL::fileURL(ai.string());
    const platform::Size size{128, 128};
    platform::QLThumbnailRequest thumbnail({url, yfpreview::kAI, {}, {}}, size);
    const Dictionary options;
    EXPECT_EQ(GenerateThumbnailForURL(nullptr, &thumbnail, &url, yfpreview::kAI, &options, size), 0);
    EXPECT_TRUE(thumbnail.imageData());
    EXPECT_EQ(opens.take(), (std::map<std::string, int>{{"com.carrowby.Carrowby.plist", 1}}));
}

namespace {

// Both settings files holding many of the largest records a file may hold: one that reads into
// what its size allows is read, settings and appearance alike; one that would read as far more
// than that (99 records of 800 KB of keys each, from a file of 4 MB) is refused as a damaged file
// is, and the defaults hold. Either way it is read in linear time (bench/settings_files.cpp times
// it: a quadratic reading took seconds).
TEST(Settings, FilesOfManyLargeRecordsReadWithinTheirBounds) {
    struct Case {
        int records;
        bool read;
    };
    for (const Case c : {Case{40, true}, Case{99, false}}) {
        SettingsHome home;
        std::filesystem::create_directories(home.file().parent_path());
        const std::string settings =
            yftest::preferencesOfLargeRecords(c.records, {{"Image Background Color Name", "Black"}});
        ASSERT_LE(settings.size(), platform::kMaxPreferencesFileBytes);
        yftest::writeFile(home.file(), settings);
        yftest::writeFile(home.home / "Library/Preferences/.GlobalPreferences.plist",
                          yftest::preferencesOfLargeRecords(c.records, {{"AppleInterfaceStyle", "Dark"}}));

        const Dictionary record = YFUserDefaults();
        EXPECT_EQ(*record.string("Image Background Color Name"), c.read ? "Black" : "White") << c.records;
        EXPECT_EQ(record.contains("record 0"), c.read) << c.records;
        EXPECT_EQ(platform::isDarkAppearance(), c.read) << c.records;
    }
}

}  // namespace

/*
 * Tests the shared auto-update object end to end. It queries an HTTP service on a loopback server,
 * reads a property list answer, shows alert panels and opens the download address through
 * xdg-open. The fixture points HOME, the computer Library and PATH into a temporary folder and
 * installs a bundle whose Info.plist names the server as its update host. It also fixes the clock
 * at kNow and swaps in an alert presenter that records each panel and answers with answer_. Each
 * test sets reply_ before a check, because the server returns it for every request, then reads
 * back the requests, the panels and the file the xdg-open script writes.
 */
#include "generator/auto_update.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "generator/installation.hpp"
#include "generator/settings.hpp"
#include "platform/appkit/color.hpp"
#include "platform/foundation/property_list.hpp"
#include "platform/foundation/url_loading.hpp"
#include "platform/system/alert_panel.hpp"
#include "support/loopback_http_server.hpp"
#include "support/test_support.hpp"

namespace fs = std::filesystem;
using platform::AlertPanel;
using platform::Dictionary;
using platform::Value;
using Reply = yftest::LoopbackHttpServer::Reply;

namespace {

// A fixed clock, so lastUpdateTime compares exactly and the ages in the due-check cases are
// measured from it.
constexpr double kNow = 1'700'000'000.0;
// The answer size limit given to the URL loader; the too large case builds a body past it.
constexpr std::size_t kAnswerCap = 8192;
// Holds & characters, which answer must escape to keep the property list valid XML.
constexpr const char* kDownload = "https://downloads.example.test/quill?from=6.0&to=2.1";

std::string plist(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries + "</dict></plist>\n";
}
// found holds the found-flag entry or anything else. Each & in download becomes &amp;, so the
// address reads back unchanged after XML parsing.
std::string answer(const std::string& found, const std::string& version, const std::string& download) {
    std::string escaped;
    for (char c : download) escaped += c == '&' ? std::string("&amp;") : std::string(1, c);
    return plist(found + "<key>BKSoftwareUpdateNewVersionKey</key><string>" + version +
                 "</string><key>BKSoftwareUpdateDownloadURLKey</key><string>" + escaped + "</string>");
}
const std::string kFound = "<key>BKSoftwareUpdateFoundUpdateKey</key><true/>";

// An installed bundle whose update host is a loopback server the test runs, a home folder of its
// own, a fixed clock, panels answered by the test, and an xdg-open that records what it is given.
class AutoUpdate : public ::testing::Test {
protected:
    // Members initialize in declaration order, so tmp_, the environment overrides and reply_ exist
    // before server_ starts with a handler that reads reply_ on each request. limits_ keeps what
    // setURLLoadingLimits returns, so the destructor can restore it.
    AutoUpdate()
        : server_([this](const std::string&) { return reply_; }),
          limits_(platform::setURLLoadingLimits(
              {std::chrono::milliseconds(5000), std::chrono::milliseconds(5000), kAnswerCap, 2})) {
        // Both caches would otherwise carry over an earlier test's bundle and instance; once read,
        // the info dictionary is kept for the whole process.
        yf_testing::resetPluginInfoDictionaryCaches();
        YarrowfenAutoUpdate::invalidateAutoUpdate();
        yf_testing::setAutoUpdateClock([] { return kNow; });
        // The new presenter records every panel and returns answer_, which is the default button
        // unless a test changes it; the previous presenter is kept for the destructor.
        previousPresenter_ = platform::setAlertPresenter([this](const AlertPanel& panel) {
            panels_.push_back(panel);
            return answer_;
        });
        // Runs after the server exists, because its host and port go into the bundle's update
        // host.
        install(server_.hostAndPort());
        // This script comes first on PATH and appends each argument on its own line to the opened
        // file, so opened() lists every address the code tried to open.
        yftest::writeFile(tmp_ / "bin/xdg-open",
                          "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + (tmp_ / "opened").string() + "'\n");
        ::chmod((tmp_ / "bin/xdg-open").c_str(), 0755);
    }
    // Undoes the constructor in reverse, so the next test starts with the real presenter, the
    // earlier limits, the real clock and no cached instance or dictionary.
    ~AutoUpdate() override {
        platform::setAlertPresenter(previousPresenter_);
        platform::setURLLoadingLimits(limits_);
        yf_testing::setAutoUpdateClock({});
        YarrowfenAutoUpdate::invalidateAutoUpdate();
        yf_testing::resetPluginInfoDictionaryCaches();
    }

    // Writes the unlocalized name and the version that the query reports, plus a localized name
    // that the panel messages use. Rewriting the bundle leaves an already cached info dictionary
    // as it was unless the caches are reset.
    void install(const std::string& host, const std::string& version = "6.0") {
        const fs::path contents = tmp_ / "home/Library/QuickLook/Yarrowfen Pro.qlgenerator/Contents";
        fs::create_directories(contents / "Resources/en.lproj");
        yftest::writeFile(contents / "Info.plist",
                          plist("<key>CFBundleName</key><string>QuillBox</string>"
                                "<key>CFBundleShortVersionString</key><string>" + version + "</string>"
                                "<key>YFUpdateHost</key><string>" + host + "</string>"));
        yftest::writeFile(contents / "Resources/en.lproj/InfoPlist.strings", "\"CFBundleName\" = \"Quill Box\";\n");
    }
    // Empty until the script has run at least once.
    std::string opened() const {
        return fs::exists(tmp_ / "opened") ? yftest::readFile(tmp_ / "opened") : std::string();
    }
    std::vector<std::string> titles() const {
        std::vector<std::string> t;
        for (const AlertPanel& p : panels_) t.push_back(p.title);
        return t;
    }
    fs::path settingsFile() const { return tmp_ / "home/Library/Preferences/com.carrowby.Carrowby.plist"; }

    yftest::TempDir tmp_;
    yftest::ScopedEnv home_{"HOME", (tmp_ / "home").c_str()};
    yftest::ScopedEnv local_{"MACOS_LOCAL_LIBRARY", (tmp_ / "Library").c_str()};
    yftest::ScopedEnv path_{"PATH", ((tmp_ / "bin").string() + ":/usr/bin:/bin").c_str()};
    // Keeps requests to the loopback server from going through any proxy set in the environment.
    yftest::ScopedEnv noProxy_{"no_proxy", "*"};
    Reply reply_;
    yftest::LoopbackHttpServer server_;
    platform::URLLoadingLimits limits_;
    platform::AlertPresenter previousPresenter_;
    std::vector<AlertPanel> panels_;
    // The default return stands for pressing OK.
    int answer_ = platform::NSAlertDefaultReturn;
};

}  // namespace

TEST_F(AutoUpdate, AnnouncedUpdateIsShownAndOKOpensTheDownloadPage) {
    reply_ = Reply::ok(answer(kFound, "2.1", kDownload));
    const auto update = YarrowfenAutoUpdate::sharedAutoUpdate();
    // With all three flags false and the default answer, an announced update shows one panel,
    // opens the address and stamps the check time.
    EXPECT_TRUE(update->checkForUpdateAndShowNone(false, false, false));
    ASSERT_EQ(panels_.size(), 1u);
    EXPECT_EQ(panels_[0].title, "A New Version is available");
    EXPECT_EQ(panels_[0].message,
              "A new version of Quill Box, version 2.1, is available. Would you like to download the new version now?");
    EXPECT_EQ(panels_[0].defaultButton, "OK");
    EXPECT_EQ(panels_[0].alternateButton, "Cancel");
    EXPECT_EQ(opened(), std::string(kDownload) + "\n");
    EXPECT_EQ(update->lastUpdateTime(), kNow);

    // The query the service got: the update address of the installed bundle, answer form, menu.
    ASSERT_EQ(server_.targets().size(), 1u);
    const std::string target = server_.targets()[0];
    // app comes from the unlocalized CFBundleName and ver from CFBundleShortVersionString in the
    // installed Info.plist.
    EXPECT_TRUE(target.starts_with("/cgi-bin/software/softwareupdate.cgi?su_ver=1.0&app=QuillBox&ver=6.0&")) << target;
    // ref=menu follows from the third argument being false; QueryForms shows that true gives
    // ref=auto.
    EXPECT_TRUE(target.ends_with("&lang=en&form=XML&ref=menu")) << target;

    // "Cancel", and the answer nobody gives when nobody is asked, open nothing.
    fs::remove(tmp_ / "opened");
    answer_ = platform::NSAlertAlternateReturn;
    EXPECT_TRUE(update->checkForUpdateAndShowNone(false, false, false));
    // The unattended answer replaces the recording presenter, so nothing is recorded after this;
    // the destructor still restores the original presenter.
    platform::setAlertPresenter(platform::unattendedAlertAnswer);
    EXPECT_TRUE(update->checkForUpdateAndShowNone(false, false, false));
    EXPECT_EQ(opened(), "");
}

TEST_F(AutoUpdate, AnswersThatAnnounceNoUpdate) {
    const struct {
        const char* what;
        std::string body;
    } cases[] = {
        {"empty version", answer(kFound, "", kDownload)},
        {"empty address", answer(kFound, "2.1", "")},
        {"found false", answer("<key>BKSoftwareUpdateFoundUpdateKey</key><false/>", "2.1", kDownload)},
        {"found missing", answer("", "2.1", kDownload)},
        {"found a text that reads false", answer("<key>BKSoftwareUpdateFoundUpdateKey</key><string>NO</string>", "2.1",
                                                 kDownload)},
        {"version missing", plist(kFound + "<key>BKSoftwareUpdateDownloadURLKey</key><string>https://a.test/</string>")},
        {"empty dictionary", plist("")},
    };
    // Each body is a readable answer that announces no update: a found flag other than true or
    // YES, or an empty or missing version or address. It still counts as a successful check, so
    // the time moves from 42 to kNow. A panel appears only when the first argument asks to show
    // that there is none.
    for (const auto& c : cases) {
        reply_ = Reply::ok(c.body);
        for (bool showNone : {false, true}) {
            panels_.clear();
            const auto update = YarrowfenAutoUpdate::sharedAutoUpdate();
            update->setLastUpdateTime(42);
            EXPECT_TRUE(update->checkForUpdateAndShowNone(showNone, true, false)) << c.what;
            EXPECT_EQ(update->lastUpdateTime(), kNow) << c.what;
            if (!showNone) {
                EXPECT_TRUE(panels_.empty()) << c.what;
                continue;
            }
            ASSERT_EQ(panels_.size(), 1u) << c.what;
            EXPECT_EQ(panels_[0].title, "Your Software is up-to-date");
            EXPECT_EQ(panels_[0].message, "You have the most recent version of Quill Box.");
            EXPECT_FALSE(panels_[0].alternateButton);
        }
        // The dictionary form also returns nothing when no update is announced.
        EXPECT_FALSE(YarrowfenAutoUpdate::sharedAutoUpdate()->dictionaryForCheckForUpdateAndIsAuto(false)) << c.what;
    }
    EXPECT_EQ(opened(), "");

    // A found flag that reads true as a text counts.
    reply_ = Reply::ok(answer("<key>BKSoftwareUpdateFoundUpdateKey</key><string>YES</string>", "2.1", kDownload));
    panels_.clear();
    // The answer dictionary comes back without any panel.
    const auto silent = YarrowfenAutoUpdate::sharedAutoUpdate()->dictionaryForCheckForUpdateAndIsAuto(false);
    ASSERT_TRUE(silent);
    EXPECT_EQ(*silent->string(BKSoftwareUpdateNewVersionKey), "2.1");
    EXPECT_TRUE(panels_.empty());
}

TEST_F(AutoUpdate, NoAnswerShowsTheFailurePanelOnlyWhenAskedAndKeepsTheTime) {
    const struct {
        const char* what;
        Reply reply;
    } cases[] = {
        {"not a property list", Reply::ok("<html><body>Service moved</body></html>")},
        {"array root", Reply::ok("<plist version=\"1.0\"><array><true/></array></plist>")},
        {"too large", Reply::ok(answer(kFound, std::string(kAnswerCap, '9'), kDownload))},
        {"error status", Reply::with(503, answer(kFound, "2.1", kDownload))},
    };
    // Failures differ from no-update answers. The check returns false, the dictionary form returns
    // nothing, and the stored time stays 42 even with the first argument true. The failure panel
    // appears only when the second argument is true.
    auto expectNoAnswer = [&](const char* what) {
        for (bool showError : {false, true}) {
            panels_.clear();
            const auto update = YarrowfenAutoUpdate::sharedAutoUpdate();
            update->setLastUpdateTime(42);
            EXPECT_FALSE(update->checkForUpdateAndShowNone(true, showError, false)) << what;
            EXPECT_FALSE(update->dictionaryForCheckForUpdateAndIsAuto(true)) << what;
            EXPECT_EQ(update->lastUpdateTime(), 42) << what;
            EXPECT_EQ(titles(), showError ? std::vector<std::string>{"Unable to check for update"}
                                          : std::vector<std::string>{})
                << what;
            if (showError) {
                EXPECT_EQ(panels_[0].message,
                          "Quill Box was unable to check for an update online. Please make sure you have a valid "
                          "connection to the internet and try again.");
            }
        }
    };
    for (const auto& c : cases) {
        reply_ = c.reply;
        expectNoAnswer(c.what);
    }
    // The server accepts but never replies; cutting the second limit to 150 ms makes the wait end
    // quickly and fail like the other cases.
    reply_ = Reply::silence();
    platform::setURLLoadingLimits({std::chrono::milliseconds(5000), std::chrono::milliseconds(150), kAnswerCap, 2});
    expectNoAnswer("never answers");
    // Nothing listening on the port, and a host that does not resolve.
    int closedPort;
    {
        // The server is destroyed at the end of the block, leaving nothing listening on its port.
        yftest::LoopbackHttpServer gone([](const std::string&) { return Reply::ok(""); });
        closedPort = gone.port();
    }
    // A 70-character label exceeds the 63 characters DNS allows, and .test is a reserved name, so
    // this host cannot resolve.
    for (const std::string& host : {"127.0.0.1:" + std::to_string(closedPort), std::string(70, 'a') + ".test"}) {
        // The cache reset is what lets the newly installed host take effect.
        yf_testing::resetPluginInfoDictionaryCaches();
        install(host);
        expectNoAnswer(host.c_str());
    }
    EXPECT_EQ(opened(), "");
}

TEST_F(AutoUpdate, QueryForms) {
    // An empty version announces nothing, so the checks below send requests but show no panels and
    // open nothing.
    reply_ = Reply::ok(answer(kFound, "", kDownload));
    const auto update = YarrowfenAutoUpdate::sharedAutoUpdate();
    // Requests arrive in call order. The third argument here and the argument of
    // dictionaryForCheckForUpdateAndIsAuto each choose between ref=auto and ref=menu.
    update->checkForUpdateAndShowNone(false, false, true);
    update->dictionaryForCheckForUpdateAndIsAuto(false);
    update->dictionaryForCheckForUpdateAndIsAuto(true);
    const std::vector<std::string> targets = server_.targets();
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_TRUE(targets[0].ends_with("&lang=en&form=XML&ref=auto")) << targets[0];
    EXPECT_TRUE(targets[1].ends_with("&lang=en&form=XML&ref=menu")) << targets[1];
    EXPECT_TRUE(targets[2].ends_with("&lang=en&form=XML&ref=auto")) << targets[2];

    // The HTTP form uses the same host over plain http.
    const std::string base = "http://" + server_.hostAndPort() + "/cgi-bin/software/softwareupdate.cgi?";
    EXPECT_EQ(update->updateHost(), server_.hostAndPort());
    EXPECT_TRUE(update->updateURLStringForHTTP().starts_with(base)) << update->updateURLStringForHTTP();
    EXPECT_TRUE(update->updateURLStringForHTTP().ends_with("&lang=en&form=HTTP&ref=menu"));
    EXPECT_EQ(update->updateURLStringForXML(), update->updateURLString() + "&form=XML");
    // Read afresh at every call: a newly installed version shows at once (the host stays the
    // update link's setting).
    install(server_.hostAndPort(), "6.1");
    EXPECT_NE(update->updateURLString().find("&ver=6.1&"), std::string::npos) << update->updateURLString();
}

TEST_F(AutoUpdate, AutomaticCheckIsDueAfterTheFrequencyInDays) {
    reply_ = Reply::ok(answer(kFound, "", kDownload));
    // Starting from YFDefaults means only the frequency differs.
    Dictionary settings = YFDefaults();
    settings.set(updateFrequency, Value(std::int64_t{7}));
    fs::create_directories(settingsFile().parent_path());
    ASSERT_TRUE(YarrowfenAutoUpdate::sharedAutoUpdate()->writePrefsFileWithInfo(&settings));

    const struct {
        double age;
        bool runs;
    } cases[] = {{7 * 86400.0, true}, {7 * 86400.0 - 1, false}, {kNow, true}, {0, false}, {-86400, false}};
    for (const auto& c : cases) {
        const auto update = YarrowfenAutoUpdate::sharedAutoUpdate();
        const std::size_t before = server_.targets().size();
        update->setLastUpdateTime(kNow - c.age);
        update->autoCheckForUpdate();
        // A request reaching the server shows the check ran, and only then does the stamp move to
        // kNow.
        EXPECT_EQ(server_.targets().size(), before + (c.runs ? 1 : 0)) << c.age;
        EXPECT_EQ(update->lastUpdateTime(), c.runs ? kNow : kNow - c.age) << c.age;
    }
    EXPECT_TRUE(panels_.empty());

    // A fresh instance has never checked; a frequency of 0 makes every call check.
    YarrowfenAutoUpdate::invalidateAutoUpdate();
    settings.set(updateFrequency, Value(std::int64_t{0}));
    ASSERT_TRUE(YarrowfenAutoUpdate::sharedAutoUpdate()->writePrefsFileWithInfo(&settings));
    const std::size_t before = server_.targets().size();
    // With frequency 0 the second call runs too, even though the first just stamped kNow, because
    // an age of 0 already reaches 0 days.
    YarrowfenAutoUpdate::sharedAutoUpdate()->autoCheckForUpdate();
    YarrowfenAutoUpdate::sharedAutoUpdate()->autoCheckForUpdate();
    EXPECT_EQ(server_.targets().size(), before + 2);
}

TEST_F(AutoUpdate, OnlyWebDownloadAddressesAreOpened) {
    // None of these is an http or https address with a host. The panel still appears and OK is
    // still answered, but nothing is opened.
    for (const char* download : {"file:///etc/passwd", "javascript:alert(document.cookie)", "ftp://example.test/x",
                                 "not an address", "downloads.example.test/quill", "http://"}) {
        reply_ = Reply::ok(answer(kFound, "2.1", download));
        panels_.clear();
        EXPECT_TRUE(YarrowfenAutoUpdate::sharedAutoUpdate()->checkForUpdateAndShowNone(false, false, false)) << download;
        EXPECT_EQ(titles(), std::vector<std::string>{"A New Version is available"}) << download;
    }
    EXPECT_EQ(opened(), "");
}

TEST_F(AutoUpdate, WritingTheSettingsFile) {
    const auto update = YarrowfenAutoUpdate::sharedAutoUpdate();
    fs::create_directories(settingsFile().parent_path());
    // A null record fails without creating the file.
    EXPECT_FALSE(update->writePrefsFileWithInfo(nullptr));
    EXPECT_FALSE(fs::exists(settingsFile()));

    const Dictionary info{{"Show Fonts In Preview", Value(false)}, {"Preferences Version", Value("3.0")},
                          {"Viewer Window", Value("{0, 0}")}};
    ASSERT_TRUE(update->writePrefsFileWithInfo(&info));
    const auto written = platform::dictionaryFromPropertyListFile(settingsFile());
    ASSERT_TRUE(written);
    // Preferences Version is written as 2.0 whatever the caller gives, and the write works on a
    // copy, as the next line checks.
    EXPECT_EQ(*written, (Dictionary{{"Show Fonts In Preview", Value(false)}, {"Preferences Version", Value("2.0")},
                                    {"Viewer Window", Value("{0, 0}")}}));
    EXPECT_EQ(*info.string("Preferences Version"), "3.0") << "the caller's record is not changed";

    // A record that cannot be written as a property list fails and leaves the old file whole.
    const std::string before = yftest::readFile(settingsFile());
    Dictionary unwritable = info;
    // A colour object has no property list form, so this write must fail.
    unwritable.set("Colour", Value(std::make_shared<platform::Color>(platform::Color::colorWithDeviceWhite(1, 1))));
    EXPECT_FALSE(update->writePrefsFileWithInfo(&unwritable));
    EXPECT_EQ(yftest::readFile(settingsFile()), before);
    // A single entry in the folder means no temporary or partial file was left beside the settings
    // file.
    EXPECT_EQ(std::distance(fs::directory_iterator(settingsFile().parent_path()), fs::directory_iterator()), 1);
}

TEST_F(AutoUpdate, SettingsFunctionsAndTheSharedInstance) {
    EXPECT_EQ(YFAUPreferencesPath(), (tmp_ / "home/Library/Preferences/com.yarrowfen.YarrowfenPro.update.plist").string());
    EXPECT_EQ(YFAUDefaults(), (Dictionary{{"Update Frequency", Value(std::int64_t{7})}}));

    // YFAUUserDefaults reads the program's own settings file over YFDefaults. With no file or an
    // unreadable one it returns the defaults alone; with a readable file its values win and
    // missing keys come from the defaults.
    EXPECT_EQ(YFAUUserDefaults(), YFDefaults()) << "no file";
    const fs::path own = tmp_ / "home/Library/Preferences/com.yarrowfen.YarrowfenPro.plist";
    fs::create_directories(own.parent_path());
    yftest::writeFile(own, plist("<key>Update Frequency</key><integer>3</integer><key>Other</key><string>x</string>"));
    Dictionary expected{{"Update Frequency", Value(std::int64_t{3})}, {"Other", Value("x")}};
    for (const auto& [key, value] : YFDefaults())
        if (!expected.contains(key)) expected.set(key, value);
    EXPECT_EQ(YFAUUserDefaults(), expected);
    yftest::writeFile(own, "garbage");
    EXPECT_EQ(YFAUUserDefaults(), YFDefaults());

    const auto first = YarrowfenAutoUpdate::sharedAutoUpdate();
    // The shared instance stays the same until invalidated. A new instance starts with a last
    // update time of 0, while the old handle keeps its own 99.
    EXPECT_EQ(YarrowfenAutoUpdate::sharedAutoUpdate(), first);
    first->setLastUpdateTime(99);
    YarrowfenAutoUpdate::invalidateAutoUpdate();
    const auto second = YarrowfenAutoUpdate::sharedAutoUpdate();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->lastUpdateTime(), 0);
    EXPECT_EQ(first->lastUpdateTime(), 99);
}

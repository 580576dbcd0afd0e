/*
 * The interactive update check: an automatic or menu-driven check asks the update service for a
 * property-list answer, decides whether it announces a newer version, and tells the user through
 * alert panels. autoCheckForUpdate runs checkForUpdateAndShowNone when enough days have passed;
 * that goes through fetchAnswer, which first asks hostAvailable and then loads the XML address
 * built from the shared instance. Every answer that arrives sets lastUpdateTime_ to now(). The
 * shared instance lives in gSharedAutoUpdate, and tests can swap the clock through gClock.
 */
#include "generator/auto_update.hpp"

#include <vector>

#include "generator/installation.hpp"
#include "generator/settings.hpp"
#include "generator/update_link.hpp"
#include "platform/foundation/bundle.hpp"
#include "platform/foundation/property_list.hpp"
#include "platform/foundation/url_loading.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/system/alert_panel.hpp"
#include "platform/system/reachability.hpp"
#include "platform/system/url_opener.hpp"

using platform::Dictionary;
using platform::Value;

const std::string_view BKSoftwareUpdateFoundUpdateKey = "BKSoftwareUpdateFoundUpdateKey";
const std::string_view BKSoftwareUpdateNewVersionKey = "BKSoftwareUpdateNewVersionKey";
const std::string_view BKSoftwareUpdateDownloadURLKey = "BKSoftwareUpdateDownloadURLKey";

namespace {

// The generator's own preferences domain (its bundle identifier); it names both of its files.
constexpr std::string_view kPreferencesDomain = "com.yarrowfen.YarrowfenPro";
constexpr std::string_view kPreferencesVersionKey = "Preferences Version";
constexpr std::string_view kWrittenPreferencesVersion = "2.0";
// The update frequency setting counts days; a frequency of 7 makes a check due after 604800
// seconds.
constexpr double kSecondsPerDay = 86400.0;

constexpr std::string_view kUpdateTitle = "A New Version is available";
constexpr std::string_view kUpdateMessage =
    "A new version of %@, version %@, is available. Would you like to download the new version now?";
constexpr std::string_view kUpToDateTitle = "Your Software is up-to-date";
constexpr std::string_view kUpToDateMessage = "You have the most recent version of %@.";
constexpr std::string_view kNoAnswerTitle = "Unable to check for update";
constexpr std::string_view kNoAnswerMessage =
    "%@ was unable to check for an update online. Please make sure you have a valid connection to the "
    "internet and try again.";

// Filled by sharedAutoUpdate on its first call and emptied by invalidateAutoUpdate.
std::shared_ptr<YarrowfenAutoUpdate> gSharedAutoUpdate;
// Empty by default; setAutoUpdateClock fills it and now() prefers it to the system date.
std::function<double()> gClock;

double now() { return gClock ? gClock() : platform::Date::now().unixSeconds(); }

// The main bundle's default string table, the key itself when it has no entry.
std::string localized(std::string_view key) {
    // The empty table name selects the default table, and the empty fallback value lets the key
    // itself stand when there is no entry.
    return platform::Bundle::mainBundle()->localizedString(key, std::string_view(), "");
}

// Fills a format's "%@" (and "%n$@", which a translation may use to reorder them) with the texts
// given, in order; "%%" is a percent sign. A placeholder without a text is written "(null)".
std::string formatWithObjects(std::string_view format, std::initializer_list<std::string> objects) {
    const std::vector<std::string> texts(objects);
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A '%' that is the format's last character is copied as it is.
        if (format[i] != '%' || i + 1 == format.size()) {
            out += format[i];
            continue;
        }
        if (format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // Reads any run of digits after the '%'. The position < 1000 test stops accumulating after
        // four digits, and a longer run then fails the '$' test below.
        std::size_t j = i + 1;
        std::size_t position = 0;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9' && position < 1000)
            position = position * 10 + static_cast<std::size_t>(format[j++] - '0');
        std::size_t index;
        // An explicit position needs at least one digit, then "$@", and must be at least 1, so
        // "%0$@" is copied as text. For "%2$@ of %1$@" with {"A", "B"} the result is "B of A".
        if (j > i + 1 && j + 1 < format.size() && format[j] == '$' && format[j + 1] == '@' && position > 0) {
            index = position - 1;
            j += 2;
        } else if (format[i + 1] == '@') {
            index = next++;
            j = i + 2;
        } else {
            out += format[i];
            continue;
        }
        // An index past the given texts, as in "%3$@" with two texts, takes the null description.
        out += index < texts.size() ? texts[index] : YFObjectDescription(nullptr);
        // j points just past the placeholder; the loop's ++i moves to it.
        i = j - 1;
    }
    return out;
}

// The installed bundle's name as the user sees it: its localized "CFBundleName", else the plain one.
std::string displayName() {
    const std::optional<std::string> path = YFInstalledPluginPath();
    const auto bundle = path ? platform::Bundle::bundleWithPath(*path) : nullptr;
    if (!bundle) return YFObjectDescription(nullptr);
    const Dictionary localizedInfo = bundle->localizedInfoDictionary();
    const Value* name = localizedInfo.get("CFBundleName");
    if (!name) name = bundle->infoDictionary().get("CFBundleName");
    return YFObjectDescription(name);
}

// Found reads true, and a version and a download address are there and not empty texts.
bool announcesUpdate(const Dictionary& answer) {
    const Value* found = answer.get(BKSoftwareUpdateFoundUpdateKey);
    if (!found || !found->boolValue()) return false;
    auto given = [&](std::string_view key) {
        const Value* v = answer.get(key);
        // Only an empty text is refused. A value of any other kind, such as a number, counts as
        // given.
        return v && !(v->string() && v->string()->empty());
    };
    return given(BKSoftwareUpdateNewVersionKey) && given(BKSoftwareUpdateDownloadURLKey);
}

int runPanel(std::string_view title, const std::string& message, std::optional<std::string_view> alternate) {
    // alternateText must outlive the panel call, because the string_view handed to NSRunAlertPanel
    // points into it.
    const std::string alternateText = alternate ? localized(*alternate) : std::string();
    return platform::NSRunAlertPanel(localized(title), message, localized("OK"),
                                     alternate ? std::optional<std::string_view>(alternateText) : std::nullopt,
                                     std::nullopt);
}

}  // namespace

std::shared_ptr<YarrowfenAutoUpdate> YarrowfenAutoUpdate::sharedAutoUpdate() {
    if (!gSharedAutoUpdate) gSharedAutoUpdate = std::make_shared<YarrowfenAutoUpdate>();
    return gSharedAutoUpdate;
}

void YarrowfenAutoUpdate::invalidateAutoUpdate() { gSharedAutoUpdate.reset(); }

bool YarrowfenAutoUpdate::writePrefsFileWithInfo(const Dictionary* info) {
    if (!info) return false;
    Dictionary copy = *info;
    // The version key replaces any value already in info; the caller's dictionary is untouched
    // because a copy is written.
    copy.set(kPreferencesVersionKey, Value(kWrittenPreferencesVersion));
    return platform::writePropertyListFile(Value(std::move(copy)), YFPreferencesPath(), platform::PropertyListFormat::XML);
}

bool YarrowfenAutoUpdate::hostAvailable() {
    // The host setting may carry a port; reachability is asked of the name alone.
    std::string name = updateHost();
    // "host:8080" becomes "host". With no ':' the whole name is kept, since find returns npos.
    name = name.substr(0, name.find(':'));
    platform::SCNetworkConnectionFlags flags = 0;
    // A failed question counts as unreachable.
    if (!platform::SCNetworkCheckReachabilityByName(name.c_str(), &flags)) return false;
    // The host must be reachable without first having to set up a connection.
    return (flags & platform::kSCNetworkFlagsReachable) && !(flags & platform::kSCNetworkFlagsConnectionRequired);
}

bool YarrowfenAutoUpdate::connectedToInternet() { return hostAvailable(); }

std::string YarrowfenAutoUpdate::updateHost() { return YFUpdateHost(); }

std::string YarrowfenAutoUpdate::updateURLString() {
    const std::optional<std::string> path = YFInstalledPluginPath();
    const auto bundle = path ? platform::Bundle::bundleWithPath(*path) : nullptr;
    // The host comes from the shared instance, not from this object, so a non-shared instance
    // still uses the shared host.
    return YFUpdateURLStringWithInfo(bundle ? &bundle->infoDictionary() : nullptr, sharedAutoUpdate()->updateHost());
}

std::string YarrowfenAutoUpdate::updateURLStringForXML() { return sharedAutoUpdate()->updateURLString() + "&form=XML"; }

std::string YarrowfenAutoUpdate::updateURLStringForHTTP() {
    return sharedAutoUpdate()->updateURLString() + "&form=HTTP&ref=menu";
}

void YarrowfenAutoUpdate::autoCheckForUpdate() {
    const Dictionary settings = YFUserDefaults();
    const Value* frequency = settings.get(updateFrequency);
    // Without an "Update Frequency" setting no automatic check ever runs.
    if (!frequency) return;
    // With lastUpdateTime_ still 0, the first call is due as soon as the clock exceeds the
    // frequency. The check shows neither the up-to-date nor the failure panel and is marked
    // automatic.
    if (now() - lastUpdateTime_ >= frequency->doubleValue() * kSecondsPerDay)
        checkForUpdateAndShowNone(false, false, true);
}

std::optional<Dictionary> YarrowfenAutoUpdate::fetchAnswer(bool isAuto) {
    if (!connectedToInternet()) return std::nullopt;
    // The same XML address serves both kinds of check; only the ref parameter tells them apart.
    const auto url = platform::URLWithString(updateURLStringForXML() + (isAuto ? "&ref=auto" : "&ref=menu"));
    if (!url) return std::nullopt;
    return platform::dictionaryWithContentsOfURL(*url);
}

bool YarrowfenAutoUpdate::checkForUpdateAndShowNone(bool showNone, bool showError, bool isAuto) {
    const std::string name = displayName();
    const std::optional<Dictionary> answer = fetchAnswer(isAuto);
    if (!answer) {
        // A missing answer leaves lastUpdateTime_ unchanged, so the next automatic check is still
        // due.
        if (showError) runPanel(kNoAnswerTitle, formatWithObjects(localized(kNoAnswerMessage), {name}), std::nullopt);
        return false;
    }
    if (announcesUpdate(*answer)) {
        const std::string version = YFObjectDescription(answer->get(BKSoftwareUpdateNewVersionKey));
        const int picked =
            runPanel(kUpdateTitle, formatWithObjects(localized(kUpdateMessage), {name, version}), "Cancel");
        // Only the default "OK" button opens the page; "Cancel" or any other return does nothing.
        if (picked == platform::NSAlertDefaultReturn) {
            // The address comes from the network: it is opened only when it is a web address.
            if (const std::string* text = answer->string(BKSoftwareUpdateDownloadURLKey))
                if (const auto url = platform::URLWithString(*text)) platform::openURL(*url);
        }
    } else if (showNone) {
        runPanel(kUpToDateTitle, formatWithObjects(localized(kUpToDateMessage), {name}), std::nullopt);
    }
    // The time is recorded for every answer, including an update the user declined.
    lastUpdateTime_ = now();
    return true;
}

std::optional<Dictionary> YarrowfenAutoUpdate::dictionaryForCheckForUpdateAndIsAuto(bool isAuto) {
    std::optional<Dictionary> answer = fetchAnswer(isAuto);
    if (!answer) return std::nullopt;
    // The time is recorded before the announcement test, so an answer that announces nothing still
    // postpones the next automatic check.
    lastUpdateTime_ = now();
    if (!announcesUpdate(*answer)) return std::nullopt;
    return answer;
}

void YarrowfenAutoUpdate::setLastUpdateTime(double seconds) { lastUpdateTime_ = seconds; }

double YarrowfenAutoUpdate::lastUpdateTime() const { return lastUpdateTime_; }

std::string YFAUPreferencesPath() { return YFUserPreferencesFilePath(std::string(kPreferencesDomain) + ".update.plist"); }

// Stored as an integer; autoCheckForUpdate reads it through doubleValue.
Dictionary YFAUDefaults() { return Dictionary{{std::string(updateFrequency), Value(std::int64_t{7})}}; }

Dictionary YFAUUserDefaults() {
    const std::filesystem::path path = platform::preferencesPathForDomain(kPreferencesDomain);
    // A missing or unreadable file starts from an empty record, which YFFillDefaults then
    // completes.
    Dictionary record = platform::preferencesWithContentsOfFile(path).value_or(Dictionary{});
    YFFillDefaults(record);
    return record;
}

namespace yf_testing {
// Passing an empty function brings back the system clock.
void setAutoUpdateClock(std::function<double()> clock) { gClock = std::move(clock); }
}  // namespace yf_testing

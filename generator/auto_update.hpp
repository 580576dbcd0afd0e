// The interactive software-update check: is the update service reachable, does it announce a
// newer version, tell the user in alert panels and open the download page when asked; plus the
// rule for when an automatic check is due. Used from one thread; nothing in the preview and
// thumbnail requests calls it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value.hpp"

// Keys of the update service's answer, an XML property list whose root is a dictionary.
extern const std::string_view BKSoftwareUpdateFoundUpdateKey;   // boolean (read as one)
extern const std::string_view BKSoftwareUpdateNewVersionKey;    // text shown to the user
extern const std::string_view BKSoftwareUpdateDownloadURLKey;   // address of the download page

class YarrowfenAutoUpdate {
public:
    // The process-wide instance, made on first use.
    static std::shared_ptr<YarrowfenAutoUpdate> sharedAutoUpdate();
    // Empties the slot; holders keep their reference, the next sharedAutoUpdate makes a new one.
    static void invalidateAutoUpdate();

    // Writes info, with "Preferences Version" set to "2.0", as the settings file
    // (YFPreferencesPath), atomically: a failed write leaves the old file whole. False with none.
    bool writePrefsFileWithInfo(const platform::Dictionary* info);

    // The update host is reachable (by name, whatever port the host setting names).
    bool hostAvailable();
    bool connectedToInternet();
    // The update link's host setting.
    std::string updateHost();
    // The update link's address, from the installed bundle's Info.plist read afresh at every
    // call and the shared instance's host.
    std::string updateURLString();
    // The shared instance's address with "&form=XML" / "&form=HTTP&ref=menu".
    std::string updateURLStringForXML();
    std::string updateURLStringForHTTP();

    // Checks, silently unless an update is announced, when the settings' "Update Frequency" days
    // have passed since the last answer.
    void autoCheckForUpdate();
    // Asks the service and tells the user: the update panel (whose "OK" opens the download page)
    // when one is announced, the up-to-date panel with showNone, the failure panel with
    // showError. True when an answer arrived (and then records its time).
    bool checkForUpdateAndShowNone(bool showNone, bool showError, bool isAuto);
    // The answer when it announces an update, else none; shows nothing, records the time of any
    // answer.
    std::optional<platform::Dictionary> dictionaryForCheckForUpdateAndIsAuto(bool isAuto);

    void setLastUpdateTime(double seconds);
    // Seconds since 1970 of the last answer this object got; 0 for none.
    double lastUpdateTime() const;

private:
    std::optional<platform::Dictionary> fetchAnswer(bool isAuto);

    double lastUpdateTime_ = 0;
};

// "<first user Library folder>/Preferences/com.yarrowfen.YarrowfenPro.update.plist".
std::string YFAUPreferencesPath();
// A new record with "Update Frequency" 7.
platform::Dictionary YFAUDefaults();
// The generator's own preferences file ("~/Library/Preferences/com.yarrowfen.YarrowfenPro.plist")
// completed from the seventeen settings defaults (YFDefaults, not YFAUDefaults).
platform::Dictionary YFAUUserDefaults();

namespace yf_testing {
// The clock of the update check, seconds since 1970 (empty: the system's).
void setAutoUpdateClock(std::function<double()> clock);
}  // namespace yf_testing

// Titles for document info keys. Kept apart from the reader so that code which only needs the
// key constants does not pull in the string tables.
#include <algorithm>

#include "inspection/document_info_keys.hpp"
#include "inspection/xmp_reader.hpp"
#include "platform/foundation/bundle.hpp"

// Each key constant's title is its own text, translated by the main bundle of the process (the
// host that loaded us, not our bundle); a text that is no key is translated as it is.
std::string BKXMPReader::localizedTitleForKey(std::string_view key) {
    const auto keys = BKXMPAllKeys();
    const auto found = std::find(keys.begin(), keys.end(), key);
    const std::string_view title = found != keys.end() ? *found : key;
    return platform::LocalizedString(title);
}

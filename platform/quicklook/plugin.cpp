/*
 * Counts live instances per factory UUID in one process-wide map guarded by a single mutex. Add,
 * remove and query all lock it.
 */
#include "platform/quicklook/plugin.hpp"

#include <map>
#include <mutex>

namespace platform {

namespace {
std::mutex registryMutex;
std::map<UUID, std::uint32_t>& registry() {
    static std::map<UUID, std::uint32_t> counts;
    return counts;
}
}  // namespace

void CFPlugInAddInstanceForFactory(CFUUIDRef factoryID) {
    if (!factoryID) return;
    std::lock_guard lock(registryMutex);
    ++registry()[*factoryID];
}

void CFPlugInRemoveInstanceForFactory(CFUUIDRef factoryID) {
    if (!factoryID) return;
    std::lock_guard lock(registryMutex);
    auto it = registry().find(*factoryID);
    if (it == registry().end()) return;
    // A count that reaches zero erases its entry, so the map holds only factories with live
    // instances, and an unknown ID reads as 0.
    if (--it->second == 0) registry().erase(it);
}

std::uint32_t CFPlugInInstanceCountForFactory(const UUID& factoryID) {
    std::lock_guard lock(registryMutex);
    auto it = registry().find(factoryID);
    return it == registry().end() ? 0 : it->second;
}

}  // namespace platform

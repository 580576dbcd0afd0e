/*
 * Finds the platform library's own file by calling dladdr on this function, then opens the named
 * module in that same folder and looks up the symbol there.
 */
#include "platform/foundation/platform_module.hpp"

#include <dlfcn.h>

#include <filesystem>

namespace platform {

void* platformModuleSymbol(const char* moduleName, const char* symbol) {
    Dl_info self{};
    if (!::dladdr(reinterpret_cast<void*>(&platformModuleSymbol), &self) || !self.dli_fname) return nullptr;
    const std::filesystem::path module = std::filesystem::path(self.dli_fname).parent_path() / moduleName;
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) return nullptr;
    return ::dlsym(handle, symbol);
}

}  // namespace platform
